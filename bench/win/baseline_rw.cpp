// The least a patch of a model folder must do, for comparison: every "*.mqx" file of FOLDER read whole
// and written back whole with the same calls the line files use (a temporary file in the same folder,
// flushed, then ReplaceFile over the target). Nothing is parsed.
//   baseline_rw FOLDER

#include <windows.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "bench/win/bench_report.h"
#include "win/handle.h"

namespace {

bool ReadWhole(const std::wstring& path, std::unique_ptr<char[]>& bytes, DWORD& size) {
  FileHandle file(
      CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  LARGE_INTEGER file_size;
  if (!file || !GetFileSizeEx(file.get(), &file_size)) return false;
  size = static_cast<DWORD>(file_size.QuadPart);
  bytes.reset(new char[size + 1]);
  DWORD got = 0;
  return ReadFile(file.get(), bytes.get(), size, &got, nullptr) && got == size;
}

bool WriteBack(const std::wstring& folder, const std::wstring& path, const char* bytes, DWORD size) {
  wchar_t temp[MAX_PATH];
  if (!GetTempFileNameW(folder.c_str(), L"sps", 0, temp)) return false;
  {
    FileHandle file(CreateFileW(temp, GENERIC_WRITE, 0, nullptr, TRUNCATE_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    DWORD written = 0;
    if (!file || !WriteFile(file.get(), bytes, size, &written, nullptr) || written != size ||
        !FlushFileBuffers(file.get())) {
      DeleteFileW(temp);
      return false;
    }
  }
  return ReplaceFileW(path.c_str(), temp, nullptr, REPLACEFILE_IGNORE_MERGE_ERRORS, nullptr, nullptr) != FALSE;
}

std::vector<std::wstring> ModelFiles(const std::wstring& folder) {
  std::vector<std::wstring> names;
  WIN32_FIND_DATAW entry;
  FindHandle search(FindFirstFileW((folder + L"\\*.mqx").c_str(), &entry));
  if (!search) return names;
  do {
    names.push_back(folder + L"\\" + entry.cFileName);
  } while (FindNextFileW(search.get(), &entry));
  return names;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: baseline_rw FOLDER\n");
    return 2;
  }
  const std::wstring folder = argv[1];
  const PROCESS_MEMORY_COUNTERS before = MemoryNow();
  Stopwatch watch;
  for (const std::wstring& path : ModelFiles(folder)) {
    std::unique_ptr<char[]> bytes;
    DWORD size = 0;
    if (!ReadWhole(path, bytes, size) || !WriteBack(folder, path, bytes.get(), size)) {
      std::fprintf(stderr, "baseline failed on a file (error %lu)\n", GetLastError());
      return 1;
    }
  }
  PrintReport(watch.Seconds(), before);
  return 0;
}
