#pragma once
// The absolute form of a path, however long.

#include <string>

// GetFullPathNameW: absolute, back slashes, no "." or ".." (the form the "\\?\" prefix needs and the folder
// checks compare). The path as given when Windows cannot expand it.
std::wstring FullPath(const std::wstring& path);
