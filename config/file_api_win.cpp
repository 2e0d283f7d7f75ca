#include <windows.h>

#include "config/file_api_win.h"
#include "core/paths.h"
#include "win/handle.h"

namespace {
HANDLE AsHandle(FileApi::File file) { return reinterpret_cast<HANDLE>(file); }

std::uint32_t Result(BOOL ok) { return ok ? file_error::kNone : GetLastError(); }

std::uint32_t OpenResult(HANDLE handle, FileApi::File& file) {
  if (handle == INVALID_HANDLE_VALUE) return GetLastError();
  file = reinterpret_cast<FileApi::File>(handle);
  return file_error::kNone;
}
}  // namespace

std::uint32_t Win32FileApi::Attributes(const std::wstring& path, std::uint32_t& attributes) {
  attributes = GetFileAttributesW(CallablePath(path).c_str());
  return attributes == INVALID_FILE_ATTRIBUTES ? GetLastError() : file_error::kNone;
}

std::uint32_t Win32FileApi::OpenExclusive(const std::wstring& path, File& file) {
  return OpenResult(
      CreateFileW(CallablePath(path).c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr),
      file);
}

std::uint32_t Win32FileApi::CreateNew(const std::wstring& path, File& file) {
  // Shared for deleting only: the save renames or deletes it by name while holding it, nobody else gets in.
  return OpenResult(CreateFileW(CallablePath(path).c_str(), GENERIC_WRITE | DELETE, FILE_SHARE_DELETE, nullptr,
                                CREATE_NEW, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN, nullptr),
                    file);
}

std::uint32_t Win32FileApi::Write(File file, const char* data, std::uint32_t size, std::uint32_t& written) {
  DWORD done = 0;
  const BOOL ok = WriteFile(AsHandle(file), data, size, &done, nullptr);
  written = done;
  return Result(ok);
}

std::uint32_t Win32FileApi::Truncate(File file) {
  LARGE_INTEGER start = {};
  return Result(SetFilePointerEx(AsHandle(file), start, nullptr, FILE_BEGIN) && SetEndOfFile(AsHandle(file)));
}

std::uint32_t Win32FileApi::Flush(File file) { return Result(FlushFileBuffers(AsHandle(file))); }

void Win32FileApi::Close(File file) { CloseHandle(AsHandle(file)); }

std::uint32_t Win32FileApi::MoveOver(const std::wstring& from, const std::wstring& to) {
  return Result(MoveFileExW(CallablePath(from).c_str(), CallablePath(to).c_str(),
                            MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH));
}

std::uint32_t Win32FileApi::Delete(const std::wstring& path) { return Result(DeleteFileW(CallablePath(path).c_str())); }

std::vector<std::wstring> Win32FileApi::Names(const std::wstring& folder, const std::wstring& pattern) {
  std::vector<std::wstring> names;
  WIN32_FIND_DATAW entry;
  FindHandle search(FindFirstFileW(CallablePath(folder + L"\\" + pattern).c_str(), &entry));
  if (!search) return names;
  do {
    if (!(entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) names.emplace_back(entry.cFileName);
  } while (FindNextFileW(search.get(), &entry));
  return names;
}

void Win32FileApi::SleepMs(std::uint32_t ms) { Sleep(ms); }

FileApi& RealFileApi() {
  static Win32FileApi real;
  return real;
}
