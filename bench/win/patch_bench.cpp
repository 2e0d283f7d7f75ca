// The model file patch over a generated model folder, timed and with its peak memory.
//   patch_bench gen FILES BYTES   makes <temp>\spsbench-models with FILES model files of BYTES each and an
//                                 empty start folder in it; prints folder=<path>
//   patch_bench patch FOLDER 0|1  PatchModelFiles from FOLDER\start, so FOLDER is the model folder
//   patch_bench profile FOLDER    the patch's steps timed one by one over every model file of FOLDER
//   patch_bench clean FOLDER      deletes what gen made

#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "bench/win/bench_report.h"
#include "config/file_api_win.h"
#include "config/line_file.h"
#include "config/model_patch.h"
#include "core/error.h"
#include "core/flag_line.h"
#include "core/line_list.h"
#include "tests/support/model_files.h"
#include "win/handle.h"
#include "win/text.h"

namespace {

std::wstring ModelFolder() {
  wchar_t temp[MAX_PATH];
  const DWORD length = GetTempPathW(MAX_PATH, temp);
  return std::wstring(temp, length) + L"spsbench-models";
}

// A model file of exactly `size` bytes in CR LF lines: the marker at line m and the counts a, b, c where
// the patch looks for them, the flag line holding "0", the rest object lines as a model would have.
std::string ModelText(int m, int a, int b, int c, size_t size) {
  const auto lines = testing_support::ModelLines({m, a, b, c}, "Bibliothek=Vantori.dll", "0", 0,
                                                 [](size_t i) { return "Kopf " + std::to_string(i); });
  std::string text = testing_support::TerminatedBy(lines, "\r\n");
  for (int i = 0; text.size() + 64 < size; ++i) {
    text += "Objekt " + std::to_string(i) + " = 0.125 -17.5 " + std::to_string(i * 37 % 1000) + ".0\r\n";
  }
  // The last line fills up to the exact size.
  text += std::string(size - text.size() - 2, 'x') + "\r\n";
  return text;
}

bool WriteWholeFile(const std::wstring& path, const std::string& text) {
  FileHandle file(CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
  DWORD written = 0;
  return file && WriteFile(file.get(), text.data(), static_cast<DWORD>(text.size()), &written, nullptr) &&
         written == text.size();
}

std::wstring FileName(const std::wstring& folder, int i) {
  wchar_t name[32];
  std::swprintf(name, 32, L"\\modell%03d.mqx", i);
  return folder + name;
}

int Generate(int files, size_t size) {
  const std::wstring folder = ModelFolder();
  CreateDirectoryW(folder.c_str(), nullptr);
  CreateDirectoryW((folder + L"\\start").c_str(), nullptr);
  for (int i = 0; i < files; ++i) {
    // Counts differ from file to file, so each flag line is found on its own.
    if (!WriteWholeFile(FileName(folder, i), ModelText(10 + i % 4, i % 7, i % 3, i % 5, size))) {
      std::fprintf(stderr, "cannot write model file %d\n", i);
      return 1;
    }
  }
  std::printf("folder=%s\n", WideToUtf8(folder).c_str());
  return 0;
}

int Patch(const std::wstring& folder, bool flag) {
  const PROCESS_MEMORY_COUNTERS before = MemoryNow();
  Stopwatch watch;
  try {
    PatchModelFiles(folder + L"\\start", flag, RealFileApi());
  } catch (const UserError& error) {
    std::fprintf(stderr, "patch failed: %s\n", error.what());
    return 1;
  }
  PrintReport(watch.Seconds(), before);
  return 0;
}

// The write of the baseline program: temporary file, write, flush, ReplaceFile; no checks.
void PlainWrite(const std::wstring& folder, const std::wstring& path, const std::string& text) {
  wchar_t temp[MAX_PATH];
  if (!GetTempFileNameW(folder.c_str(), L"sps", 0, temp)) return;
  {
    FileHandle file(CreateFileW(temp, GENERIC_WRITE, 0, nullptr, TRUNCATE_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    DWORD written = 0;
    WriteFile(file.get(), text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
    FlushFileBuffers(file.get());
  }
  ReplaceFileW(path.c_str(), temp, nullptr, REPLACEFILE_IGNORE_MERGE_ERRORS, nullptr, nullptr);
}

// Where a patch spends its time: the steps of one file's patch, summed over all files.
int Profile(const std::wstring& folder) {
  double read = 0, split = 0, arithmetic = 0, join = 0, release = 0, save = 0, plain_write = 0;
  WIN32_FIND_DATAW entry;
  FindHandle search(FindFirstFileW((folder + L"\\*.mqx").c_str(), &entry));
  if (!search) return 1;
  try {
    do {
      const std::wstring path = folder + L"\\" + entry.cFileName;
      Stopwatch step;
      std::string bytes;
      {
        FileHandle file(CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                    FILE_ATTRIBUTE_NORMAL, nullptr));
        bytes.resize(GetFileSize(file.get(), nullptr));
        DWORD got = 0;
        ReadFile(file.get(), bytes.data(), static_cast<DWORD>(bytes.size()), &got, nullptr);
      }
      read += step.Seconds();
      auto lines = std::make_unique<LineList>();
      step = Stopwatch();
      lines->SetText(bytes);
      split += step.Seconds();
      step = Stopwatch();
      SetFlagLine(*lines, true, "x");
      arithmetic += step.Seconds();
      step = Stopwatch();
      const std::string text = lines->Text();
      join += step.Seconds();
      step = Stopwatch();
      SaveLines(*lines, path, RealFileApi());
      save += step.Seconds();
      step = Stopwatch();
      PlainWrite(folder, path, text);
      plain_write += step.Seconds();
      step = Stopwatch();
      lines.reset();
      release += step.Seconds();
    } while (FindNextFileW(search.get(), &entry));
  } catch (const UserError& error) {
    std::fprintf(stderr, "profile failed: %s\n", error.what());
    return 1;
  }
  std::printf("read=%.6f\nsplit=%.6f\narithmetic=%.6f\njoin=%.6f\nsave=%.6f\nplain_write=%.6f\nfree_lines=%.6f\n", read,
              split, arithmetic, join, save, plain_write, release);
  return 0;
}

int Clean(const std::wstring& folder) {
  WIN32_FIND_DATAW entry;
  FindHandle search(FindFirstFileW((folder + L"\\*.mqx").c_str(), &entry));
  if (search) {
    do {
      DeleteFileW((folder + L"\\" + entry.cFileName).c_str());
    } while (FindNextFileW(search.get(), &entry));
  }
  search.reset();
  RemoveDirectoryW((folder + L"\\start").c_str());
  RemoveDirectoryW(folder.c_str());
  return 0;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  const std::wstring mode = argc > 1 ? argv[1] : L"";
  if (mode == L"gen" && argc == 4)
    return Generate(std::wcstol(argv[2], nullptr, 10), std::wcstoul(argv[3], nullptr, 10));
  if (mode == L"patch" && argc == 4) return Patch(argv[2], std::wstring(argv[3]) == L"1");
  if (mode == L"profile" && argc == 3) return Profile(argv[2]);
  if (mode == L"clean" && argc == 3) return Clean(argv[2]);
  std::fprintf(stderr, "usage: patch_bench gen FILES BYTES | patch FOLDER 0|1 | profile FOLDER | clean FOLDER\n");
  return 2;
}
