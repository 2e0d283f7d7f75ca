#pragma once
// The program's run: the application, the dialog as its main window, the message loop.

#include <windows.h>

// Creates Form1 as the application's main window, shows it and runs the message loop until it closes; returns
// the process's exit code. A window or control that the system does not create is shown in an error box, and
// the run ends with 1.
int RunProgram(HINSTANCE instance);
