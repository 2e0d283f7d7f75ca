#include "config/line_file.h"

#include <windows.h>

#include <algorithm>
#include <new>
#include <string>
#include <utility>

#include "config/error.h"
#include "win/handle.h"
#include "win/text.h"

namespace {
bool RealWrite(void* file, const char* data, std::uint32_t size, std::uint32_t* written) {
  DWORD done = 0;
  const BOOL ok = WriteFile(static_cast<HANDLE>(file), data, size, &done, nullptr);
  *written = done;
  return ok != FALSE;
}

LineFileWriter g_writer = nullptr;

// Whole files are read and written in pieces of this size at most, so no count overflows a DWORD.
constexpr size_t kMaxChunk = size_t{1} << 30;

// Reads every byte of the file, shared with readers only. False when it cannot be opened or read.
bool ReadWholeFile(const std::wstring& path, std::string& bytes) {
  FileHandle file(CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
  if (!file) return false;
  LARGE_INTEGER file_size;
  if (!GetFileSizeEx(file.get(), &file_size) || file_size.QuadPart < 0 ||
      static_cast<unsigned long long>(file_size.QuadPart) > kMaxChunk * 2) {
    return false;
  }
  const size_t expected = static_cast<size_t>(file_size.QuadPart);
  try {
    bytes.reserve(expected + LineList::kEditRoom);
    bytes.resize(expected);
  } catch (const std::bad_alloc&) {
    return false;
  }
  size_t size = 0;
  while (size < expected) {
    const DWORD chunk = static_cast<DWORD>(std::min(expected - size, kMaxChunk));
    DWORD got = 0;
    if (!ReadFile(file.get(), bytes.data() + size, chunk, &got, nullptr)) return false;
    if (got == 0) break;  // the file ended early
    size += got;
  }
  bytes.resize(size);
  return true;
}

std::string ShownPath(const std::wstring& path) { return WideToUtf8(path); }

[[noreturn]] void ThrowCannotCreate(const std::wstring& path) { throw ConfigError(msg::CannotCreate(ShownPath(path))); }

// The refusals of a create-or-truncate with exclusive access: read-only, hidden, system, a folder, or a file
// someone has open. Checked by attributes because Wine lets root open such files for writing.
// Returns whether the target exists. `shown` is the path as the caller gave it, for the message.
bool CheckTarget(const std::wstring& path, const std::wstring& shown) {
  const DWORD attributes = GetFileAttributesW(path.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) return false;  // new file (a bad folder fails at the temp file)
  constexpr DWORD kRefused =
      FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_DIRECTORY;
  if (attributes & kRefused) ThrowCannotCreate(shown);
  FileHandle probe(CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!probe) ThrowCannotCreate(shown);
  return true;
}

// The absolute form of `path`. ReplaceFile under Wine refuses relative names, and the folder for the
// temporary file is then simply the part before the last separator.
std::wstring FullPath(const std::wstring& path) {
  const DWORD needed = GetFullPathNameW(path.c_str(), 0, nullptr, nullptr);
  if (needed == 0) return path;
  std::wstring full(needed, L'\0');
  const DWORD length = GetFullPathNameW(path.c_str(), needed, full.data(), nullptr);
  if (length == 0 || length >= needed) return path;
  full.resize(length);
  return full;
}

std::wstring FolderOf(const std::wstring& full_path) {
  const size_t last = full_path.find_last_of(L"\\/");
  return last == std::wstring::npos ? std::wstring(L".") : full_path.substr(0, last + 1);
}

// A temporary file in the target's folder, deleted again unless it was moved onto the target.
class TempFile {
 public:
  explicit TempFile(const std::wstring& full_target) {
    wchar_t name[MAX_PATH];
    if (GetTempFileNameW(FolderOf(full_target).c_str(), L"sps", 0, name)) path_ = name;
  }
  ~TempFile() {
    if (!path_.empty()) DeleteFileW(path_.c_str());
  }
  TempFile(const TempFile&) = delete;
  TempFile& operator=(const TempFile&) = delete;

  bool created() const { return !path_.empty(); }
  const std::wstring& path() const { return path_; }
  // The file now lives on under another name, or holds the only copy of the text: leave it.
  void Keep() { path_.clear(); }

 private:
  std::wstring path_;
};

// Writes the list's text and flushes it to disk; anything short raises "Stream-Schreibfehler". Small
// pieces are gathered in a buffer; big ones (the unchanged runs of a file) go to the file directly, so
// the whole text is never held twice.
class TextWriter {
 public:
  explicit TextWriter(HANDLE file) : file_(file), write_(g_writer ? g_writer : RealWrite) {
    buffer_.reserve(kBufferSize);
  }

  void Put(const char* data, size_t size) {
    if (buffer_.size() + size <= kBufferSize) {
      buffer_.append(data, size);
      return;
    }
    Flush();
    if (size < kBufferSize) {
      buffer_.append(data, size);
    } else {
      WriteAll(data, size);
    }
  }

  void Finish() {
    Flush();
    if (!FlushFileBuffers(file_)) throw ConfigError(msg::StreamWriteError());
  }

 private:
  static constexpr size_t kBufferSize = 64 * 1024;

  void Flush() {
    WriteAll(buffer_.data(), buffer_.size());
    buffer_.clear();
  }

  void WriteAll(const char* pos, size_t left) {
    while (left > 0) {
      const std::uint32_t chunk = static_cast<std::uint32_t>(std::min(left, kMaxChunk));
      std::uint32_t written = 0;
      if (!write_(file_, pos, chunk, &written) || written != chunk) throw ConfigError(msg::StreamWriteError());
      pos += chunk;
      left -= chunk;
    }
  }

  HANDLE file_;
  LineFileWriter write_;
  std::string buffer_;
};

void WriteText(HANDLE file, const LineList& list) {
  TextWriter writer(file);
  list.ForEachPiece([&writer](const char* data, size_t size) { writer.Put(data, size); });
  writer.Finish();
}

// Puts the finished temporary file in the target's place. False when the target keeps its old bytes.
bool MoveOver(TempFile& temp, const std::wstring& path, bool target_exists) {
  if (!target_exists) {
    if (!MoveFileExW(temp.path().c_str(), path.c_str(), MOVEFILE_WRITE_THROUGH)) return false;
    temp.Keep();
    return true;
  }
  if (ReplaceFileW(path.c_str(), temp.path().c_str(), nullptr, REPLACEFILE_IGNORE_MERGE_ERRORS, nullptr, nullptr)) {
    temp.Keep();
    return true;
  }
  if (GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES) return false;
  // Some failures of ReplaceFile leave the target renamed away; then the temporary file holds the only copy
  // of the text and must not be deleted.
  temp.Keep();
  return MoveFileExW(temp.path().c_str(), path.c_str(), MOVEFILE_WRITE_THROUGH) != FALSE;
}
}  // namespace

void LoadLines(LineList& list, const std::wstring& path) {
  std::string bytes;
  if (!ReadWholeFile(path, bytes)) throw ConfigError(msg::CannotOpen(ShownPath(path)));
  list.TakeText(std::move(bytes));
}

void SaveLines(const LineList& list, const std::wstring& path) {
  // Writing such a list back would drop the file's bytes from its first NUL on.
  if (list.CutAtNul()) throw ConfigError(msg::ContainsNul(ShownPath(path)));
  const std::wstring target = FullPath(path);
  const bool target_exists = CheckTarget(target, path);

  TempFile temp(target);
  if (!temp.created()) ThrowCannotCreate(path);
  {
    FileHandle file(
        CreateFileW(temp.path().c_str(), GENERIC_WRITE, 0, nullptr, TRUNCATE_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file) ThrowCannotCreate(path);
    WriteText(file.get(), list);
  }
  if (!MoveOver(temp, target, target_exists)) ThrowCannotCreate(path);
}

void SetLineFileWriterForTesting(LineFileWriter writer) { g_writer = writer; }
