#pragma once
// Reading and writing a line list from and to a file, through the file calls of a FileApi.

#include <string>

#include "core/file_api.h"
#include "core/line_list.h"
#include "core/safe_save.h"

// Reads the whole file, shared with readers only, through `files`; a file in use is waited for as a save waits
// (up to 2 s). On failure raises "Datei %s kann nicht geöffnet werden" (the path as passed) and leaves the
// list as it was; a file too big for this 32-bit program to hold raises "Datei %s ist zu groß"
// and leaves the list as it was, or empty when the memory ran out while it was being filled.
void LoadLines(LineList& list, const std::wstring& path, FileApi& files);

// Saves the joined lines so that the file's name holds the whole old or the whole new text at every moment
// (see SaveListTo in core/safe_save.h for the steps, the rules and the messages). `files` makes the file calls.
void SaveLines(const LineList& list, const std::wstring& path, FileApi& files, const SaveRules& rules = {});

// Files above this size are refused with "Datei %s ist zu groß": read whole into one block, with the line
// table beside it, they would not fit the address space of a 32-bit process.
constexpr unsigned long long kLargestLineFile = 1ull << 30;
