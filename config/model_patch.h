#pragma once
// Writes the foreground flag into every "*.mqx" model file of the model folder.

#include <windows.h>

#include <string>

// The directory search calls the patch makes. The default members make the real calls; a test derives from it
// to make a call fail, which a real folder cannot be made to do on demand.
class FolderSearchApi {
 public:
  virtual ~FolderSearchApi() = default;
  // FindFirstFileW: INVALID_HANDLE_VALUE with ERROR_FILE_NOT_FOUND when nothing matches, or with another
  // code when the search fails.
  virtual HANDLE FindFirst(const wchar_t* pattern, WIN32_FIND_DATAW* entry) const;
  // FindNextFileW: false with ERROR_NO_MORE_FILES at the end, or with another code when the search fails.
  virtual bool FindNext(HANDLE search, WIN32_FIND_DATAW* entry) const;
};

// The real directory search.
const FolderSearchApi& RealFolderSearch();

// The working directory, whole however long; the program passes it at start as start_directory.
std::wstring WorkingDirectory();

// The model folder is the parent of start_directory (the working directory the program started with);
// the working directory is changed to it. Each file, in search order, is loaded into a line list of the
// patch's own, its flag line replaced and saved. The first error ends the patch; files already written
// stay written, the rest are untouched. A search that fails (at its start, or before its end) raises
// "Verzeichnis %s kann nicht gelesen werden" naming the model folder, and nothing is patched.
void PatchModelFiles(const std::wstring& start_directory, bool flag,
                     const FolderSearchApi& search = RealFolderSearch());
