#pragma once
// The full path of a loaded module, however long.

#include <windows.h>

#include <string>

// GetModuleFileNameW with a buffer that grows until the path fits; nullptr asks for the running executable.
// Empty when the call fails.
std::wstring ModulePath(HMODULE module);
