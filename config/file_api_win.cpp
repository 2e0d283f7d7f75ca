#include <windows.h>

#include <aclapi.h>

#include <cstring>
#include <memory>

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

// A security descriptor the system allocated for us.
struct LocalFreeDeleter {
  void operator()(void* memory) const { LocalFree(memory); }
};

// A file's owner, group and DACL, pointing into the descriptor they came with.
struct FileRights {
  std::unique_ptr<void, LocalFreeDeleter> descriptor;
  PSID owner = nullptr;
  PSID group = nullptr;
  PACL dacl = nullptr;  // null: everybody may do everything
  bool is_protected = false;
};

// Needs READ_CONTROL, which GENERIC_WRITE includes.
DWORD ReadRights(HANDLE file, FileRights& rights) {
  PSECURITY_DESCRIPTOR raw = nullptr;
  const DWORD error = GetSecurityInfo(
      file, SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION | GROUP_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION,
      &rights.owner, &rights.group, &rights.dacl, nullptr, &raw);
  if (error != ERROR_SUCCESS) return error;
  rights.descriptor.reset(raw);
  SECURITY_DESCRIPTOR_CONTROL control = 0;
  DWORD revision = 0;
  if (!GetSecurityDescriptorControl(raw, &control, &revision)) return GetLastError();
  rights.is_protected = (control & SE_DACL_PROTECTED) != 0;
  return ERROR_SUCCESS;
}

bool SameSid(PSID a, PSID b) { return a == b || (a != nullptr && b != nullptr && EqualSid(a, b)); }

// The same entries in the same order, and the same protection.
bool SameDacl(const FileRights& a, const FileRights& b) {
  if (a.is_protected != b.is_protected) return false;
  if (a.dacl == nullptr || b.dacl == nullptr) return a.dacl == b.dacl;
  if (a.dacl->AceCount != b.dacl->AceCount) return false;
  for (DWORD i = 0; i < a.dacl->AceCount; ++i) {
    void* ace_a = nullptr;
    void* ace_b = nullptr;
    if (!GetAce(a.dacl, i, &ace_a) || !GetAce(b.dacl, i, &ace_b)) return false;
    const WORD size = static_cast<ACE_HEADER*>(ace_a)->AceSize;
    if (size != static_cast<ACE_HEADER*>(ace_b)->AceSize || std::memcmp(ace_a, ace_b, size) != 0) return false;
  }
  return true;
}

// Sets owner and group through a second handle, because the save's own handle on its new file holds no
// WRITE_OWNER: asking for it when creating the file could refuse a folder whose inherited rights do not grant
// it. A process may only name itself or a group of its own as owner, so a refusal here is expected and left.
void TryCopyOwnerAndGroup(HANDLE to, const FileRights& from) {
  FileHandle second(ReOpenFile(to, WRITE_OWNER, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, 0));
  if (!second) return;
  SetSecurityInfo(second.get(), SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION | GROUP_SECURITY_INFORMATION, from.owner,
                  from.group, nullptr, nullptr);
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
  // WRITE_DAC for the target's rights: the creator owns the new file, and an owner may always change its DACL.
  return OpenResult(CreateFileW(CallablePath(path).c_str(), GENERIC_WRITE | DELETE | WRITE_DAC, FILE_SHARE_DELETE,
                                nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN, nullptr),
                    file);
}

std::uint32_t Win32FileApi::Write(File file, const char* data, std::uint32_t size, std::uint32_t& written) {
  return Transfer(WriteFile, file, data, size, written);
}

std::uint32_t Win32FileApi::LinkCount(File file, std::uint32_t& links) {
  // The standard information needs no access right, so a handle for writing only will do.
  FILE_STANDARD_INFO info = {};
  if (!GetFileInformationByHandleEx(AsHandle(file), FileStandardInfo, &info, sizeof info)) return GetLastError();
  links = info.NumberOfLinks;
  return file_error::kNone;
}

std::uint32_t Win32FileApi::Truncate(File file) {
  LARGE_INTEGER start = {};
  return Result(SetFilePointerEx(AsHandle(file), start, nullptr, FILE_BEGIN) && SetEndOfFile(AsHandle(file)));
}

std::uint32_t Win32FileApi::Flush(File file) { return Result(FlushFileBuffers(AsHandle(file))); }

std::uint32_t Win32FileApi::CopyRights(File from, File to) {
  FileRights source;
  if (const DWORD error = ReadRights(AsHandle(from), source)) return error;
  // Only what differs is set: mostly nothing, as target and new file share the folder; and Wine, which keeps
  // rights as a Unix mode, would widen a 0644 file to 0775 on the way back.
  FileRights current;
  const bool known = ReadRights(AsHandle(to), current) == ERROR_SUCCESS;
  // Owner and group first: the DACL set next may no longer let this process open the file for them.
  if (!known || !SameSid(source.owner, current.owner) || !SameSid(source.group, current.group)) {
    TryCopyOwnerAndGroup(AsHandle(to), source);
  }
  if (known && SameDacl(source, current)) return file_error::kNone;
  // An unprotected DACL is set as such: Windows then keeps its own entries and takes the inherited ones from
  // the folder afresh, which the target had too, as the two share the folder.
  const SECURITY_INFORMATION protection =
      source.is_protected ? PROTECTED_DACL_SECURITY_INFORMATION : UNPROTECTED_DACL_SECURITY_INFORMATION;
  return SetSecurityInfo(AsHandle(to), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION | protection, nullptr, nullptr,
                         source.dacl, nullptr);
}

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
