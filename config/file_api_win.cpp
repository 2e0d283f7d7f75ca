#include <windows.h>

#include "config/file_api_win.h"
#include "core/paths.h"
#include "win/handle.h"

namespace {
HANDLE AsHandle(FileApi::File file) { return reinterpret_cast<HANDLE>(file); }

std::uint32_t Result(BOOL ok) { return ok ? file_error::kNone : GetLastError(); }

// ReadFile or WriteFile: `moved` is the count of bytes it moved.
template <typename Call, typename Bytes>
std::uint32_t Transfer(Call call, FileApi::File file, Bytes data, std::uint32_t size, std::uint32_t& moved) {
  DWORD done = 0;
  const BOOL ok = call(AsHandle(file), data, size, &done, nullptr);
  moved = done;
  return Result(ok);
}

// 0 when a search stopped because nothing (more) matches, else the error that broke it off.
std::uint32_t EndOfSearch() {
  const DWORD error = GetLastError();
  return error == ERROR_NO_MORE_FILES || error == ERROR_FILE_NOT_FOUND ? file_error::kNone : error;
}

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

std::uint32_t Win32FileApi::OpenForReading(const std::wstring& path, File& file) {
  return OpenResult(CreateFileW(CallablePath(path).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN, nullptr),
                    file);
}

std::uint32_t Win32FileApi::Size(File file, std::uint64_t& size) {
  LARGE_INTEGER file_size = {};
  if (!GetFileSizeEx(AsHandle(file), &file_size)) return GetLastError();
  size = static_cast<std::uint64_t>(file_size.QuadPart);
  return file_error::kNone;
}

std::uint32_t Win32FileApi::Read(File file, char* data, std::uint32_t size, std::uint32_t& got) {
  return Transfer(ReadFile, file, data, size, got);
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
  return Transfer(WriteFile, file, data, size, written);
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

std::uint32_t Win32FileApi::List(const std::wstring& folder, const std::wstring& pattern,
                                 std::vector<FolderEntry>& entries) {
  // A drive's root ("C:\") ends with its separator already.
  const bool has_separator = !folder.empty() && folder.back() == L'\\';
  WIN32_FIND_DATAW found;
  FindHandle search(FindFirstFileW(CallablePath(folder + (has_separator ? L"" : L"\\") + pattern).c_str(), &found));
  if (!search) return EndOfSearch();
  do {
    const std::wstring name = found.cFileName;
    if (name != L"." && name != L"..")
      entries.push_back({name, (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0});
  } while (FindNextFileW(search.get(), &found));
  return EndOfSearch();
}

void Win32FileApi::SleepMs(std::uint32_t ms) { Sleep(ms); }

FileApi& RealFileApi() {
  static Win32FileApi real;
  return real;
}
