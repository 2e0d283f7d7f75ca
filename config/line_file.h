#pragma once
// Reading and writing a line list from and to a file, over Win32 file calls.

#include <cstdint>
#include <string>

#include "config/line_list.h"

// Reads the whole file, shared with readers only. On failure raises "Datei %s kann nicht geöffnet werden"
// (the path as passed) and leaves the list as it was.
void LoadLines(LineList& list, const std::wstring& path);

// Writes the joined lines so that the file is either wholly replaced or left as it was: refuses read-only,
// hidden, system or busy targets ("Datei %s kann nicht erstellt werden"), refuses a list cut at a NUL byte
// ("Datei %s enthält ein NUL-Byte und wird nicht überschrieben"), writes a temporary file in the same
// folder and moves it over the target. A short write gives "Stream-Schreibfehler".
void SaveLines(const LineList& list, const std::wstring& path);

// Test seam: stands in for WriteFile when SaveLines writes its temporary file, so a test can make a write
// come up short or fail. `file` is the HANDLE; returns false for a failed write and stores the bytes really
// written in *written. nullptr puts the real WriteFile back.
using LineFileWriter = bool (*)(void* file, const char* data, std::uint32_t size, std::uint32_t* written);
void SetLineFileWriterForTesting(LineFileWriter writer);
