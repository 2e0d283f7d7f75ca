#pragma once
// Writes the foreground flag into every "*.mqx" model file of the model folder.

#include <string>

// The model folder is the parent of start_directory (the working directory the program started with);
// the working directory is changed to it. Each file, in search order, is loaded into a line list of the
// patch's own, its flag line replaced and saved. The first error ends the patch; files already written
// stay written, the rest are untouched.
void PatchModelFiles(const std::wstring& start_directory, bool flag);
