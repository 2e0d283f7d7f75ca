#pragma once
// Model files of our own making, for tests, benchmarks and fuzz targets: the one place that knows the layout.
// A model file names the model library on a marker line m; three count lines after it lead to the flag line:
//     a at m+5, b at m+a+12, c at m+a+5b+20, flag at m+a+6b+c+79.
// tests/support/model_files.py builds the same files for the end-to-end tests.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace testing_support {

// Where a model file with marker line m and counts a, b, c keeps its lines. A count still unknown may be
// left 0 for the positions before it: the second count's line needs only a, the third's a and b.
struct ModelLayout {
  std::int64_t m = 0, a = 0, b = 0, c = 0;

  std::int64_t FirstCount() const { return m + 5; }
  std::int64_t SecondCount() const { return m + a + 12; }
  std::int64_t ThirdCount() const { return m + a + 5 * b + 20; }
  std::int64_t Flag() const { return m + a + 6 * b + c + 79; }
};

// The lines of a model file: `filler(i)` on every line i, the marker on line m, the counts on their lines,
// `flag` on the flag line and `after_flag` lines after it.
inline std::vector<std::string> ModelLines(const ModelLayout& at, const std::string& marker, const std::string& flag,
                                           size_t after_flag, const std::function<std::string(size_t)>& filler) {
  const auto flag_line = static_cast<size_t>(at.Flag());
  std::vector<std::string> lines;
  for (size_t i = 0; i < flag_line + 1 + after_flag; ++i) lines.push_back(filler(i));
  auto line = [&lines](std::int64_t index) -> std::string& { return lines[static_cast<size_t>(index)]; };
  line(at.m) = marker;
  line(at.FirstCount()) = std::to_string(at.a);
  line(at.SecondCount()) = std::to_string(at.b);
  line(at.ThirdCount()) = std::to_string(at.c);
  lines[flag_line] = flag;
  return lines;
}

// The lines' bytes, each followed by `terminator`.
inline std::string TerminatedBy(const std::vector<std::string>& lines, const std::string& terminator) {
  std::string bytes;
  for (const std::string& line : lines) bytes += line + terminator;
  return bytes;
}

}  // namespace testing_support
