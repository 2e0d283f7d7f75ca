#pragma once
// The file calls a save makes, as an interface: the program passes the real Win32 calls (RealFileApi), tests
// and the fuzzer pass files of their own that lock, fail or come up short on demand. No Windows header here:
// error codes and attribute bits are Windows' own numbers.

#include <cstdint>
#include <string>
#include <vector>

namespace file_error {
constexpr std::uint32_t kNone = 0;
constexpr std::uint32_t kFileNotFound = 2;
constexpr std::uint32_t kPathNotFound = 3;
constexpr std::uint32_t kAccessDenied = 5;
constexpr std::uint32_t kSharingViolation = 32;
constexpr std::uint32_t kLockViolation = 33;
constexpr std::uint32_t kFileExists = 80;
constexpr std::uint32_t kAlreadyExists = 183;
}  // namespace file_error

namespace file_attribute {
constexpr std::uint32_t kReadOnly = 0x1;
constexpr std::uint32_t kHidden = 0x2;
constexpr std::uint32_t kSystem = 0x4;
constexpr std::uint32_t kDirectory = 0x10;
}  // namespace file_attribute

// Every call returns 0 or the Windows error code of its failure. Paths are absolute and normalised (back
// slashes); the implementation turns long ones into the form its calls need.
class FileApi {
 public:
  using File = std::uintptr_t;  // an open file, as the implementation knows it

  virtual ~FileApi() = default;
  // GetFileAttributesW.
  virtual std::uint32_t Attributes(const std::wstring& path, std::uint32_t& attributes) = 0;
  // An existing file for writing, shared with nobody.
  virtual std::uint32_t OpenExclusive(const std::wstring& path, File& file) = 0;
  // A file that must not exist yet, for writing; others may only delete or rename it, which the save itself
  // does by name while it holds the file.
  virtual std::uint32_t CreateNew(const std::wstring& path, File& file) = 0;
  virtual std::uint32_t Write(File file, const char* data, std::uint32_t size, std::uint32_t& written) = 0;
  // Cuts an open file to zero bytes, writing from its start again.
  virtual std::uint32_t Truncate(File file) = 0;
  // FlushFileBuffers.
  virtual std::uint32_t Flush(File file) = 0;
  virtual void Close(File file) = 0;
  // Renames `from` to `to` in one step, replacing `to` when it exists, written through to the disk.
  virtual std::uint32_t MoveOver(const std::wstring& from, const std::wstring& to) = 0;
  virtual std::uint32_t Delete(const std::wstring& path) = 0;
  // The names (no folder) in `folder` matching `pattern` ('*' and '?' as Windows reads them).
  virtual std::vector<std::wstring> Names(const std::wstring& folder, const std::wstring& pattern) = 0;
  // A pause, for waiting out brief locks.
  virtual void SleepMs(std::uint32_t ms) = 0;
};
