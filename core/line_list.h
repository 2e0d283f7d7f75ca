#pragma once
// The line list: 8-bit text lines without terminators, indexed from 0, read and written whole.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

class LineList {
 public:
  int Count() const { return static_cast<int>(spans_.size()); }
  // Both raise "Listenindex überschreitet das Maximum (%d)" unless 0 <= index < Count().
  // The view is valid until the list is next changed.
  std::string_view Get(std::int64_t index) const;
  void Put(std::int64_t index, std::string_view text);
  void Add(std::string_view text);
  void Clear();

  // Replaces the whole content with the lines split from a file's bytes. CR LF, lone CR and lone LF each
  // end a line; LF CR ends a line and starts an empty one; a last line without terminator counts; the
  // content ends at the first NUL byte.
  void SetText(std::string_view bytes);
  void TakeText(std::string&& bytes);  // the same, taking over the buffer instead of copying it

  // Room a buffer for TakeText should have beyond its bytes, so that replacing a line or two (the
  // address, a flag) does not move the whole file's bytes.
  static constexpr size_t kEditRoom = 4096;

  // Every line followed by CR LF, the last one included.
  std::string Text() const;

  // The same text handed to `sink(const char* data, size_t size)` in pieces, without joining it first:
  // each run of unchanged lines that already end in CR LF is one piece.
  template <typename Sink>
  void ForEachPiece(Sink&& sink) const;

  // True when the last SetText met a NUL byte and so dropped the bytes from it on;
  // such a list must not be written back over its file.
  bool CutAtNul() const { return cut_at_nul_; }

 private:
  // A line is a stretch of `storage_`: the loaded bytes keep their place, and a replaced or added line's
  // text is appended there followed by CR LF. So loading copies nothing per line, and saving copies
  // unchanged runs of CR LF lines in one piece.
  // 32 bits each: a file is read whole into one buffer, which a 32-bit program keeps below 4 GB anyway.
  struct Span {
    std::uint32_t offset;
    std::uint32_t length;
  };

  void CheckIndex(std::int64_t index) const;
  Span Append(std::string_view text);
  void Split();
  bool EndsWithCrLf(size_t end) const;

  std::string storage_;
  std::vector<Span> spans_;
  bool cut_at_nul_ = false;
};

template <typename Sink>
void LineList::ForEachPiece(Sink&& sink) const {
  const char* data = storage_.data();
  size_t i = 0;
  while (i < spans_.size()) {
    const size_t start = spans_[i].offset;
    size_t stop = start + spans_[i].length;
    ++i;
    if (!EndsWithCrLf(stop)) {
      sink(data + start, stop - start);
      sink("\r\n", size_t{2});
      continue;
    }
    // Lines that follow each other in storage, each already ended by CR LF, go out in one piece.
    stop += 2;
    while (i < spans_.size() && spans_[i].offset == stop && EndsWithCrLf(stop + spans_[i].length)) {
      stop += spans_[i].length + 2;
      ++i;
    }
    sink(data + start, stop - start);
  }
}
