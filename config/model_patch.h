#pragma once
// Writes the foreground flag into every "*.mqx" model file of the model folder.

#include <string>

#include "core/file_api.h"
#include "core/safe_save.h"

// The working directory, whole however long; the program passes it at start as start_directory.
std::wstring WorkingDirectory();

// The model folder: the parent of `start_directory`, absolute (the start folder itself at a drive's root).
std::wstring ModelFolderFor(const std::wstring& start_directory);

// The model folder is the parent of start_directory (the working directory the program started with);
// the working directory is changed to it ("In das Verzeichnis %s kann nicht gewechselt werden" when it
// cannot be). Each file whose name ends in ".mqx", in search order, is loaded into a line list of the
// patch's own, its flag line replaced and saved, through `files`. The first error ends the patch; files
// already written stay written, the rest are untouched. A listing that fails (at its start, or before its
// end) raises "Verzeichnis %s kann nicht gelesen werden" naming the model folder, and nothing is patched.
// `rules` say how each file is saved (SaveRules).
void PatchModelFiles(const std::wstring& start_directory, bool flag, FileApi& files, const SaveRules& rules = {});
