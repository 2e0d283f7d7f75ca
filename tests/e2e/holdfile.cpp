// holdfile: holds a file open for writing with no sharing, as another program that has it open would, so
// the end-to-end fault tests can show what the program does with a file it cannot have.
//
//   holdfile PATH RELEASE     opens PATH (GENERIC_WRITE, share mode 0, existing file only), prints "held",
//                             and keeps it open until the file RELEASE exists; then closes it and ends with 0.
//
// Ends with 1 (and prints the error code) when PATH cannot be opened. Killing the process releases the file
// too. Paths are Windows paths; the wide command line keeps them intact whatever the code page.

#include <windows.h>

#include <shellapi.h>

#include <string>

#include "win/handle.h"

namespace {

// Writes bytes unchanged: the tests read the output from a file.
void Print(const std::string& text) {
  DWORD written = 0;
  WriteFile(GetStdHandle(STD_OUTPUT_HANDLE), text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
}

bool Exists(const std::wstring& path) { return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

int Hold(const std::wstring& path, const std::wstring& release) {
  FileHandle file(CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file) {
    Print("cannot open: error " + std::to_string(GetLastError()) + "\n");
    return 1;
  }
  Print("held\n");
  while (!Exists(release)) Sleep(50);
  Print("released\n");
  return 0;
}

}  // namespace

int main() {
  int argc = 0;
  wchar_t** argv = CommandLineToArgvW(GetCommandLineW(), &argc);
  if (!argv || argc != 3) {
    Print("usage: holdfile PATH RELEASE\n");
    return 2;
  }
  const std::wstring path = argv[1], release = argv[2];
  LocalFree(argv);
  return Hold(path, release);
}
