#pragma once
// The program run from a script: the command line's modes other than the dialog. They open no window (the
// run the dialog starts with administrator rights aside, which shows its error in a box for the user who
// asked for it) and answer through the exit code and the standard output and error:
//   0 done, 1 a failure (its German message on standard error), 2 a bad command line (the usage on standard
//   error); /? writes the usage to standard output and ends with 0.
// Text goes to a console as UTF-16 (WriteConsoleW), to a file or a pipe as UTF-8 without a byte order mark,
// lines ending in CR LF. A program of the GUI subsystem started from a console has no standard handles of
// its own: it then writes to the console of the program that started it.

#include "core/command_line.h"

// Returns the process's exit code.
int RunCommandLine(const CommandLine& line);

// The arguments of this process's command line, after the program's name.
std::vector<std::wstring> ProgramArguments();
