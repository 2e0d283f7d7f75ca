#include "core/safe_save.h"

#include <algorithm>
#include <vector>

#include "core/error.h"
#include "core/lock_waiter.h"
#include "core/paths.h"

namespace {
constexpr unsigned kTempNameTries = 100;
// Whole texts go out in pieces of this size at most, so no count overflows 32 bits.
constexpr size_t kMaxPiece = size_t{1} << 30;

[[noreturn]] void ThrowCannotCreate(std::string_view shown) { throw UserError(msg::CannotCreate(shown)); }
// A step that failed with `error`: access denied is this user's want of rights, told apart so the caller can
// offer to save with administrator rights; the message is the same.
[[noreturn]] void ThrowCannotCreate(std::string_view shown, std::uint32_t error) {
  if (error == file_error::kAccessDenied) throw AccessDeniedError(msg::CannotCreate(shown), std::string(shown));
  ThrowCannotCreate(shown);
}
[[noreturn]] void ThrowWriteError() { throw UserError(msg::StreamWriteError()); }

// Writes the list's text and flushes it; anything short raises "Stream-Schreibfehler". Small pieces are
// gathered in a buffer; big ones (the unchanged runs of a file) go out directly, so the text is never held
// twice.
class TextWriter {
 public:
  TextWriter(FileApi& files, FileApi::File file) : files_(files), file_(file) { buffer_.reserve(kBufferSize); }

  void Put(const char* data, size_t size) {
    if (buffer_.size() + size <= kBufferSize) {
      buffer_.append(data, size);
      return;
    }
    FlushBuffer();
    if (size < kBufferSize) {
      buffer_.append(data, size);
    } else {
      WriteAll(data, size);
    }
  }

  void Finish() {
    FlushBuffer();
    if (files_.Flush(file_) != file_error::kNone) ThrowWriteError();
  }

 private:
  static constexpr size_t kBufferSize = 64 * 1024;

  void FlushBuffer() {
    WriteAll(buffer_.data(), buffer_.size());
    buffer_.clear();
  }

  void WriteAll(const char* pos, size_t left) {
    while (left > 0) {
      const auto piece = static_cast<std::uint32_t>(std::min(left, kMaxPiece));
      std::uint32_t written = 0;
      if (files_.Write(file_, pos, piece, written) != file_error::kNone || written != piece) ThrowWriteError();
      pos += piece;
      left -= piece;
    }
  }

  FileApi& files_;
  FileApi::File file_;
  std::string buffer_;
};

void WriteText(FileApi& files, FileApi::File file, const LineList& list) {
  TextWriter writer(files, file);
  list.ForEachPiece([&writer](const char* data, size_t size) { writer.Put(data, size); });
  writer.Finish();
}

// The refusals by attributes: read-only, hidden, system, a folder, and for the run with administrator rights a
// link. Checked before anything is opened, because Wine lets root write such files and renames over them.
// Returns whether the target exists.
bool CheckTarget(FileApi& files, LockWaiter& wait, const std::wstring& target, std::string_view shown,
                 const SaveRules& rules) {
  std::uint32_t attributes = 0;
  const std::uint32_t error = wait.Run([&] { return files.Attributes(target, attributes); });
  // A missing folder shows when the temporary file cannot be created.
  if (error == file_error::kFileNotFound || error == file_error::kPathNotFound) return false;
  constexpr std::uint32_t kRefused =
      file_attribute::kReadOnly | file_attribute::kHidden | file_attribute::kSystem | file_attribute::kDirectory;
  if (error != file_error::kNone) ThrowCannotCreate(shown, error);
  if ((attributes & kRefused) != 0) ThrowCannotCreate(shown);
  if (rules.elevated && (attributes & file_attribute::kReparsePoint) != 0) throw UserError(msg::LinkedFile(shown));
  return true;
}

// The run with administrator rights writes through no second name of the file: what the user may reach by
// another name would be changed with rights the user does not have.
void RefuseHardLinks(FileApi& files, FileApi::File file, std::string_view shown) {
  std::uint32_t links = 0;
  if (files.LinkCount(file, links) != file_error::kNone) ThrowCannotCreate(shown);
  if (links > 1) throw UserError(msg::LinkedFile(shown));
}

// An existing target is held exclusively in `target_file` until the swap: a file someone keeps open is
// refused, and nobody changes it meanwhile.
void HoldTarget(FileApi& files, LockWaiter& wait, const std::wstring& target, std::string_view shown,
                ScopedFile& target_file) {
  const std::uint32_t opened =
      wait.Run([&] { return target_file.Open([&](FileApi::File& f) { return files.OpenExclusive(target, f); }); });
  if (opened != file_error::kNone) ThrowCannotCreate(shown, opened);
}

// Compares a file's bytes, read in pieces as they are needed, with a text handed over in pieces.
class FileComparer {
 public:
  FileComparer(FileApi& files, FileApi::File file) : files_(files), file_(file), buffer_(kBufferSize) {}

  void Next(const char* data, size_t size) {
    while (size > 0 && same_) {
      if (start_ == end_ && !Fill()) {
        same_ = false;  // the file ends before the text
        return;
      }
      const size_t piece = std::min(size, end_ - start_);
      same_ = std::equal(data, data + piece, buffer_.data() + start_);
      start_ += piece;
      data += piece;
      size -= piece;
    }
  }
  // True when the text was the whole file: the same bytes, and none left over.
  bool Finish() { return same_ && start_ == end_ && !Fill() && !failed_; }

 private:
  static constexpr size_t kBufferSize = 64 * 1024;

  // Reads the file's next piece; false at its end and when it cannot be read.
  bool Fill() {
    std::uint32_t got = 0;
    failed_ = files_.Read(file_, buffer_.data(), static_cast<std::uint32_t>(kBufferSize), got) != file_error::kNone;
    start_ = 0;
    end_ = failed_ ? 0 : got;
    return end_ != 0;
  }

  FileApi& files_;
  FileApi::File file_;
  std::vector<char> buffer_;
  size_t start_ = 0;
  size_t end_ = 0;
  bool same_ = true;
  bool failed_ = false;
};

size_t TextSize(const LineList& list) {
  size_t size = 0;
  list.ForEachPiece([&size](const char*, size_t piece) { size += piece; });
  return size;
}

// Whether the existing target holds exactly the list's text, read shared with readers. A target that cannot
// be read counts as changed: the save then goes its usual way and reports what that way meets. A link is
// refused first where the rules say so.
bool HoldsText(FileApi& files, LockWaiter& wait, const std::wstring& target, std::string_view shown,
               const SaveRules& rules, const LineList& list) {
  ScopedFile file(files);
  if (wait.Run([&] { return file.Open([&](FileApi::File& f) { return files.OpenForReading(target, f); }); }, false) !=
      file_error::kNone) {
    return false;
  }
  if (rules.elevated) RefuseHardLinks(files, file.get(), shown);
  std::uint64_t size = 0;
  if (files.Size(file.get(), size) != file_error::kNone || size != TextSize(list)) return false;
  FileComparer comparer(files, file.get());
  list.ForEachPiece([&comparer](const char* data, size_t piece) { comparer.Next(data, piece); });
  return comparer.Finish();
}

// Creates a fresh temporary file of the target, trying the next number where a name is taken. Access denied
// is not waited for here: it means the folder takes no new files.
std::uint32_t CreateTemp(FileApi& files, LockWaiter& wait, const std::wstring& target, ScopedFile& temp,
                         std::wstring& temp_path) {
  std::uint32_t error = file_error::kFileExists;
  for (unsigned number = 1; number <= kTempNameTries; ++number) {
    temp_path = TempPathFor(target, number);
    error = wait.Run([&] { return temp.Open([&](FileApi::File& f) { return files.CreateNew(temp_path, f); }); }, false);
    if (error != file_error::kFileExists && error != file_error::kAlreadyExists) break;
  }
  return error;
}

// Leftovers of earlier saves of this target that were killed before their swap. Failures are ignored: the
// save itself is done, and the next one tries again.
void RemoveLeftovers(FileApi& files, LockWaiter& wait, const std::wstring& target) {
  const std::wstring folder = FolderOf(target);
  const std::wstring name = NameOf(target);
  std::vector<FolderEntry> entries;
  files.List(folder, name + L".*" + std::wstring(kTempSuffix), entries);
  for (const FolderEntry& entry : entries) {
    if (entry.is_folder || !IsTempNameOf(entry.name, name)) continue;
    const std::wstring path = folder + L"\\" + entry.name;
    wait.Run([&] { return files.Delete(path); });
  }
}

// The folder takes no new file, the target is writable and held: truncate, write, flush.
void WriteInPlace(FileApi& files, ScopedFile& target_file, std::string_view shown, const LineList& list) {
  if (files.Truncate(target_file.get()) != file_error::kNone) ThrowCannotCreate(shown);
  WriteText(files, target_file.get(), list);
}

// Writes the temporary file and renames it over the target. The temporary file stays open until the swap,
// so no other program can take it meanwhile; on any failure it is deleted. It takes the held target's
// rights before the swap, so the name never shows the new text with other rights. A copy that fails does not
// stop the save: the text comes first, and the file then has the folder's rights, as a new file would.
void WriteAndSwap(FileApi& files, LockWaiter& wait, ScopedFile& temp, const std::wstring& temp_path,
                  ScopedFile& target_file, const std::wstring& target, std::string_view shown, const LineList& list) {
  try {
    WriteText(files, temp.get(), list);
    if (target_file.is_open()) files.CopyRights(target_file.get(), temp.get());
    target_file.Close();  // a held target cannot be replaced
    const std::uint32_t moved = wait.Run([&] { return files.MoveOver(temp_path, target); });
    if (moved != file_error::kNone) ThrowCannotCreate(shown, moved);
    temp.Close();
  } catch (...) {
    const bool deleted = files.Delete(temp_path) == file_error::kNone;
    temp.Close();
    if (!deleted) wait.Run([&] { return files.Delete(temp_path); });
    throw;
  }
}

void Save(FileApi& files, const LineList& list, const std::wstring& target, std::string_view shown,
          const SaveRules& rules) {
  // Writing such a list back would drop the file's bytes from its first NUL on.
  if (list.CutAtNul()) throw UserError(msg::ContainsNul(shown));
  LockWaiter wait(files);
  const bool target_exists = CheckTarget(files, wait, target, shown, rules);
  if (target_exists && rules.skip_unchanged && HoldsText(files, wait, target, shown, rules, list)) {
    RemoveLeftovers(files, wait, target);
    return;
  }
  ScopedFile target_file(files);
  if (target_exists) {
    HoldTarget(files, wait, target, shown, target_file);
    if (rules.elevated) RefuseHardLinks(files, target_file.get(), shown);
  }
  try {
    ScopedFile temp(files);
    std::wstring temp_path;
    const std::uint32_t created = CreateTemp(files, wait, target, temp, temp_path);
    if (created == file_error::kAccessDenied && target_exists && !rules.elevated) {
      WriteInPlace(files, target_file, shown, list);
    } else if (created != file_error::kNone) {
      ThrowCannotCreate(shown, created);
    } else {
      WriteAndSwap(files, wait, temp, temp_path, target_file, target, shown, list);
    }
  } catch (...) {
    target_file.Close();
    RemoveLeftovers(files, wait, target);
    throw;
  }
  target_file.Close();
  RemoveLeftovers(files, wait, target);
}
}  // namespace

void SaveListTo(FileApi& files, const LineList& list, const std::wstring& target, std::string_view shown,
                const SaveRules& rules) {
  try {
    Save(files, list, target, shown, rules);
  } catch (const AccessDeniedError& denied) {
    // The run with administrator rights has no further rights to offer.
    if (rules.elevated) throw UserError(denied.what());
    throw;
  }
}
