// The least a Win32 program of the GUI subsystem does: it starts and ends with 0. The baseline for the
// command-line mode's run from the process's start to its end.
//   min_exit            nothing else
//   min_exit dlls       first loads the system DLLs the program imports beyond kernel32 (user32, gdi32,
//                       comctl32, advapi32), to tell their loading from the program's own work

#include <windows.h>

#include <initializer_list>

int WINAPI wWinMain(HINSTANCE, HINSTANCE, LPWSTR command_line, int) {
  if (lstrcmpW(command_line, L"dlls") != 0) return 0;
  for (const wchar_t* name : {L"user32.dll", L"gdi32.dll", L"comctl32.dll", L"advapi32.dll"}) {
    if (!LoadLibraryW(name)) return 1;
  }
  return 0;
}
