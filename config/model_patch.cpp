#include "config/model_patch.h"

#include <windows.h>

#include <vector>

#include "config/flag_line.h"
#include "config/line_file.h"
#include "config/line_list.h"
#include "win/handle.h"
#include "win/text.h"

namespace {
// Always from the start folder, so a repeated OK after a failed patch finds the same model folder instead
// of climbing one level higher each time. A failure to change is ignored: the search then runs wherever
// the working directory is.
void EnterModelFolder(const std::wstring& start_directory) {
  SetCurrentDirectoryW(start_directory.c_str());
  SetCurrentDirectoryW(L"..");
}

// Bare names of every entry matching "*.mqx" in the working directory, in search order. FindFirstFileW
// excludes no attribute, so directories, hidden, system and read-only entries are all listed. The search
// is ended before the first file is rewritten, so a file replaced under its name cannot come up twice.
std::vector<std::wstring> ModelFileNames() {
  std::vector<std::wstring> names;
  WIN32_FIND_DATAW entry;
  FindHandle search(FindFirstFileW(L"*.mqx", &entry));
  if (!search) return names;
  do {
    std::wstring name = entry.cFileName;
    if (name != L"." && name != L"..") names.push_back(std::move(name));
  } while (FindNextFileW(search.get(), &entry));
  return names;
}

// Each file is read once and written once.
void PatchModelFile(LineList& lines, const std::wstring& name, bool flag) {
  LoadLines(lines, name);
  SetFlagLine(lines, flag, WideToUtf8(name));
  SaveLines(lines, name);
}
}  // namespace

void PatchModelFiles(const std::wstring& start_directory, bool flag) {
  EnterModelFolder(start_directory);
  LineList lines;  // the patch's own: the caller's lines never hold a model file
  for (const std::wstring& name : ModelFileNames()) PatchModelFile(lines, name, flag);
}
