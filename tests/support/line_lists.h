#pragma once
// Line lists as plain vectors of lines, for checks: the list's own rules (LineList::SetText, LineList::Text)
// seen from outside, so that tests and fuzz targets compare whole lists at a glance.

#include <string>
#include <string_view>
#include <vector>

#include "core/line_list.h"

namespace testing_support {

// A copy of every line of the list.
inline std::vector<std::string> LinesOf(const LineList& list) {
  std::vector<std::string> lines;
  lines.reserve(static_cast<size_t>(list.Count()));
  for (int i = 0; i < list.Count(); ++i) lines.emplace_back(list.Get(i));
  return lines;
}

// A list holding these lines.
inline LineList ListOf(const std::vector<std::string>& lines) {
  LineList list;
  for (const std::string& line : lines) list.Add(line);
  return list;
}

// The lines LineList::SetText splits from these bytes.
inline std::vector<std::string> SplitLines(std::string_view bytes) {
  LineList list;
  list.SetText(bytes);
  return LinesOf(list);
}

// The text LineList::Text makes of these lines.
inline std::string JoinLines(const std::vector<std::string>& lines) { return ListOf(lines).Text(); }

}  // namespace testing_support
