#include "config/model_patch.h"

#include <windows.h>

#include <vector>

#include "config/line_file.h"
#include "core/error.h"
#include "core/flag_line.h"
#include "core/int_text.h"
#include "core/line_list.h"
#include "win/full_path.h"
#include "win/text.h"

std::wstring WorkingDirectory() {
  std::wstring path(GetCurrentDirectoryW(0, nullptr), L'\0');
  path.resize(GetCurrentDirectoryW(static_cast<DWORD>(path.size()), path.data()));
  return path;
}

std::wstring ModelFolderFor(const std::wstring& start_directory) { return FullPath(start_directory + L"\\.."); }

namespace {
// Always from the start folder, so a repeated OK after a failed patch finds the same model folder instead
// of climbing one level higher each time. A start folder that is gone (or a parent that cannot be entered)
// raises, instead of a search wherever the working directory happens to be.
void EnterModelFolder(const std::wstring& start_directory) {
  if (!SetCurrentDirectoryW(start_directory.c_str())) {
    throw UserError(msg::CannotEnterFolder(WideToUtf8(start_directory)));
  }
  if (!SetCurrentDirectoryW(L"..")) throw UserError(msg::CannotEnterFolder(WideToUtf8(start_directory + L"\\..")));
}

[[noreturn]] void RaiseCannotReadFolder(const std::wstring& folder) {
  throw UserError(msg::CannotReadFolder(WideToUtf8(folder)));
}

// Bare names of every entry matching "*.mqx" in the working directory whose long name ends in ".mqx", in
// search order. Nothing is left out
// by its attributes: folders, hidden, system and read-only entries are all listed (a folder then fails to
// open as a model file). The listing is complete before the first file is rewritten, so a file replaced
// under its name cannot come up twice. A listing that fails, at its start or later, raises: a folder that
// cannot be read, or a part of the files, is never patched as if it were all.
std::vector<std::wstring> ModelFileNames(FileApi& files) {
  const std::wstring folder = WorkingDirectory();
  std::vector<FolderEntry> entries;
  if (files.List(folder, L"*.mqx", entries) != file_error::kNone) RaiseCannotReadFolder(folder);
  std::vector<std::wstring> names;
  for (FolderEntry& entry : entries) {
    if (IsModelFileName(entry.name)) names.push_back(std::move(entry.name));
  }
  return names;
}

// Each file is read once and written once.
void PatchModelFile(LineList& lines, const std::wstring& name, bool flag, FileApi& files, const SaveRules& rules) {
  LoadLines(lines, name, files);
  try {
    SetFlagLine(lines, flag, WideToUtf8(name));
  } catch (const NotAnIntegerError& e) {
    // The count line's text as the user's system shows it.
    throw UserError(msg::NotAnInteger(WideToUtf8(CodePageToWide(e.Text()))));
  }
  SaveLines(lines, name, files, rules);
}
}  // namespace

void PatchModelFiles(const std::wstring& start_directory, bool flag, FileApi& files, const SaveRules& rules) {
  EnterModelFolder(start_directory);
  LineList lines;  // the patch's own: the caller's lines never hold a model file
  for (const std::wstring& name : ModelFileNames(files)) PatchModelFile(lines, name, flag, files, rules);
}
