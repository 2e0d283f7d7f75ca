#pragma once
// Path text of the file calls: the temporary files of a save, folder and name, and the long form.

#include <string>
#include <string_view>

// The ending of a save's temporary files.
inline constexpr std::wstring_view kTempSuffix = L".spstmp";

// "<target>.<number>.spstmp": the temporary file of a save of `target`.
std::wstring TempPathFor(const std::wstring& target, unsigned number);
// Whether `name` (no folder) is such a temporary file of the target named `target_name`, letter case aside.
bool IsTempNameOf(std::wstring_view name, std::wstring_view target_name);
// The folder of an absolute path (no separator at its end) and the name after it.
std::wstring FolderOf(const std::wstring& path);
std::wstring NameOf(const std::wstring& path);
// The "\\?\" form of an absolute, normalised path, which Windows' file calls take beyond MAX_PATH.
std::wstring ExtendedLengthPath(const std::wstring& path);
// The path as Windows' file calls take it: the "\\?\" form when it is too long for the plain one.
std::wstring CallablePath(const std::wstring& absolute_path);
