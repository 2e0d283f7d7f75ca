#pragma once
// The line list: 8-bit text lines without terminators, indexed from 0, read and written whole.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// Splits file bytes into lines. CR LF, lone CR and lone LF each end a line; LF CR ends a line and starts
// an empty one; a last line without terminator counts; the content ends at the first NUL byte.
std::vector<std::string> SplitLines(std::string_view bytes);

// Joins lines, each followed by CR LF, the last one included.
std::string JoinLines(const std::vector<std::string>& lines);

class LineList {
 public:
  int Count() const { return static_cast<int>(lines_.size()); }
  // Both raise "Listenindex überschreitet das Maximum (%d)" unless 0 <= index < Count().
  const std::string& Get(std::int64_t index) const;
  void Put(std::int64_t index, std::string text);
  void Add(std::string text) { lines_.push_back(std::move(text)); }
  void Clear();

  // Replaces the whole content with the lines split from a file's bytes.
  void SetText(std::string_view bytes);
  std::string Text() const { return JoinLines(lines_); }

  // True when the last SetText met a NUL byte and so dropped the bytes from it on;
  // such a list must not be written back over its file.
  bool CutAtNul() const { return cut_at_nul_; }

  const std::vector<std::string>& Lines() const { return lines_; }

 private:
  void CheckIndex(std::int64_t index) const;

  std::vector<std::string> lines_;
  bool cut_at_nul_ = false;
};
