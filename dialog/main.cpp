// The program's start: the process hardened first, then the command line's run or the dialog's.

#include <windows.h>

#include "core/command_line.h"
#include "dialog/command_mode.h"
#include "dialog/program.h"

namespace {

// Before any library can be loaded on demand: DLLs come from System32 only, never from the working folder or
// the program's folder, where a planted DLL would run with the user's rights. Windows 7 has
// SetDefaultDllDirectories only with update KB2533623, hence the lookup; without it, at least the working
// folder leaves the search order.
void RestrictDllSearch() {
  using SetDefaultDllDirectoriesCall = BOOL(WINAPI*)(DWORD);
  FARPROC found = GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "SetDefaultDllDirectories");
  // Through void (*)(), the one function pointer type a cast may go through without a warning.
  auto set_default_dll_directories =
      reinterpret_cast<SetDefaultDllDirectoriesCall>(reinterpret_cast<void (*)()>(found));
  if (!set_default_dll_directories || !set_default_dll_directories(LOAD_LIBRARY_SEARCH_SYSTEM32)) {
    SetDllDirectoryW(L"");
  }
}

}  // namespace

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int) {
  RestrictDllSearch();
  // A corrupted heap ends the process instead of letting it write on.
  HeapSetInformation(nullptr, HeapEnableTerminationOnCorruption, nullptr, 0);
  // Arguments are a script's: answered without any window, before the application creates its own.
  const CommandLine line = ParseCommandLine(ProgramArguments());
  if (line.mode != RunMode::kDialog) return RunCommandLine(line);
  return RunProgram(instance);
}
