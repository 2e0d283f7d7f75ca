#include "config/model_patch.h"

#include <windows.h>

#include <vector>

#include "config/line_file.h"
#include "core/error.h"
#include "core/flag_line.h"
#include "core/int_text.h"
#include "core/line_list.h"
#include "win/handle.h"
#include "win/text.h"

HANDLE FolderSearchApi::FindFirst(const wchar_t* pattern, WIN32_FIND_DATAW* entry) const {
  return FindFirstFileW(pattern, entry);
}

bool FolderSearchApi::FindNext(HANDLE search, WIN32_FIND_DATAW* entry) const {
  return FindNextFileW(search, entry) != FALSE;
}

const FolderSearchApi& RealFolderSearch() {
  static const FolderSearchApi real;
  return real;
}

std::wstring WorkingDirectory() {
  std::wstring path(GetCurrentDirectoryW(0, nullptr), L'\0');
  path.resize(GetCurrentDirectoryW(static_cast<DWORD>(path.size()), path.data()));
  return path;
}

namespace {
// Always from the start folder, so a repeated OK after a failed patch finds the same model folder instead
// of climbing one level higher each time. A failure to change is ignored: the search then runs wherever
// the working directory is.
void EnterModelFolder(const std::wstring& start_directory) {
  SetCurrentDirectoryW(start_directory.c_str());
  SetCurrentDirectoryW(L"..");
}

// What a search says when nothing (more) matches.
bool IsEndOfSearch(DWORD error) { return error == ERROR_NO_MORE_FILES || error == ERROR_FILE_NOT_FOUND; }

[[noreturn]] void RaiseCannotReadFolder() { throw ConfigError(msg::CannotReadFolder(WideToUtf8(WorkingDirectory()))); }

// Bare names of every entry matching "*.mqx" in the working directory, in search order. FindFirstFileW
// excludes no attribute, so directories, hidden, system and read-only entries are all listed. The search
// is ended before the first file is rewritten, so a file replaced under its name cannot come up twice.
// A search that fails, at its start or later, raises: a folder that cannot be read, or a part of the files,
// is never patched as if it were all.
std::vector<std::wstring> ModelFileNames(const FolderSearchApi& api) {
  std::vector<std::wstring> names;
  WIN32_FIND_DATAW entry;
  FindHandle search(api.FindFirst(L"*.mqx", &entry));
  if (!search) {
    if (!IsEndOfSearch(GetLastError())) RaiseCannotReadFolder();
    return names;
  }
  do {
    std::wstring name = entry.cFileName;
    if (name != L"." && name != L"..") names.push_back(std::move(name));
  } while (api.FindNext(search.get(), &entry));
  if (!IsEndOfSearch(GetLastError())) RaiseCannotReadFolder();
  return names;
}

// Each file is read once and written once.
void PatchModelFile(LineList& lines, const std::wstring& name, bool flag) {
  LoadLines(lines, name);
  try {
    SetFlagLine(lines, flag, WideToUtf8(name));
  } catch (const NotAnIntegerError& e) {
    // The count line's text as the user's system shows it.
    throw ConfigError(msg::NotAnInteger(WideToUtf8(CodePageToWide(e.Text()))));
  }
  SaveLines(lines, name);
}
}  // namespace

void PatchModelFiles(const std::wstring& start_directory, bool flag, const FolderSearchApi& search) {
  EnterModelFolder(start_directory);
  LineList lines;  // the patch's own: the caller's lines never hold a model file
  for (const std::wstring& name : ModelFileNames(search)) PatchModelFile(lines, name, flag);
}
