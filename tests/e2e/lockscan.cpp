// lockscan: plays a virus scanner or indexer in a folder, so the end-to-end tests can show that saving waits
// out such brief locks. It watches FOLDER and opens every file that appears or changes there without
// sharing, for HOLD milliseconds, as scanners do right after a file is written or renamed.
//
//   lockscan FOLDER HOLD POKE STOP   prints "watching", then locks until the file STOP exists, prints
//                                    "locked N" (how many locks it took) and ends with 0. Whenever the file
//                                    POKE exists it deletes it, locks FOLDER\ZVS7DRV.CFG for 3 x HOLD and
//                                    prints "poked", so a test can have the target locked when it saves.
//
// Paths are Windows paths; the wide command line keeps them intact whatever the code page.

#include <windows.h>

#include <shellapi.h>

#include <map>
#include <string>
#include <vector>

#include "win/handle.h"

namespace {

void Print(const std::string& text) {
  DWORD written = 0;
  WriteFile(GetStdHandle(STD_OUTPUT_HANDLE), text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
}

bool Exists(const std::wstring& path) { return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

// What tells a new or changed file: its size and last write time.
using Stamp = std::pair<ULONGLONG, ULONGLONG>;

std::map<std::wstring, Stamp> Files(const std::wstring& folder) {
  std::map<std::wstring, Stamp> files;
  WIN32_FIND_DATAW entry;
  FindHandle search(FindFirstFileW((folder + L"\\*").c_str(), &entry));
  if (!search) return files;
  do {
    if (entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) continue;
    const ULONGLONG size = (ULONGLONG{entry.nFileSizeHigh} << 32) | entry.nFileSizeLow;
    const ULONGLONG time =
        (ULONGLONG{entry.ftLastWriteTime.dwHighDateTime} << 32) | entry.ftLastWriteTime.dwLowDateTime;
    files[entry.cFileName] = Stamp(size, time);
  } while (FindNextFileW(search.get(), &entry));
  return files;
}

struct Lock {
  FileHandle file;
  ULONGLONG until;
};

class Scanner {
 public:
  Scanner(std::wstring folder, DWORD hold) : folder_(std::move(folder)), hold_(hold) {}

  // Locks `name` unless it is locked already; a file that is gone or held by someone else is let be.
  void LockFor(const std::wstring& name, DWORD ms) {
    for (size_t i = 0; i < locks_.size(); ++i) {
      if (names_[i] == name) return;
    }
    FileHandle file(CreateFileW((folder_ + L"\\" + name).c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING,
                                FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file) return;
    locks_.push_back(Lock{std::move(file), GetTickCount64() + ms});
    names_.push_back(name);
    ++count_;
  }

  void ReleaseDue() {
    for (size_t i = 0; i < locks_.size();) {
      if (locks_[i].until <= GetTickCount64()) {
        locks_.erase(locks_.begin() + static_cast<std::ptrdiff_t>(i));
        names_.erase(names_.begin() + static_cast<std::ptrdiff_t>(i));
      } else {
        ++i;
      }
    }
  }

  void Scan() {
    std::map<std::wstring, Stamp> now = Files(folder_);
    for (const auto& [name, stamp] : now) {
      auto seen = seen_.find(name);
      if (seen == seen_.end() || seen->second != stamp) LockFor(name, hold_);
    }
    seen_ = std::move(now);
  }

  void Watch(const std::wstring& poke, const std::wstring& stop) {
    seen_ = Files(folder_);
    Print("watching\n");
    while (!Exists(stop)) {
      if (Exists(poke)) {
        DeleteFileW(poke.c_str());
        LockFor(L"ZVS7DRV.CFG", 3 * hold_);
        Print("poked\n");
      }
      ReleaseDue();
      Scan();
      Sleep(2);
    }
    Print("locked " + std::to_string(count_) + "\n");
  }

 private:
  std::wstring folder_;
  DWORD hold_;
  std::vector<Lock> locks_;
  std::vector<std::wstring> names_;
  std::map<std::wstring, Stamp> seen_;
  int count_ = 0;
};

}  // namespace

int main() {
  int argc = 0;
  wchar_t** argv = CommandLineToArgvW(GetCommandLineW(), &argc);
  if (!argv || argc != 5) {
    Print("usage: lockscan FOLDER HOLD POKE STOP\n");
    return 2;
  }
  Scanner scanner(argv[1], static_cast<DWORD>(std::wcstoul(argv[2], nullptr, 10)));
  const std::wstring poke = argv[3], stop = argv[4];
  LocalFree(argv);
  scanner.Watch(poke, stop);
  return 0;
}
