#include "config/line_list.h"

#include <cstring>

#include "config/error.h"

namespace {
// Next CR or LF at or after pos, or end. Each byte is looked at by memchr at most once per kind,
// because the last hit of each kind is remembered until pos passes it.
class TerminatorFinder {
 public:
  TerminatorFinder(const char* begin, const char* end)
      : end_(end), next_cr_(Find(begin, '\r')), next_lf_(Find(begin, '\n')) {}

  const char* Next(const char* pos) {
    if (next_cr_ < pos) next_cr_ = Find(pos, '\r');
    if (next_lf_ < pos) next_lf_ = Find(pos, '\n');
    return next_cr_ < next_lf_ ? next_cr_ : next_lf_;
  }

 private:
  const char* Find(const char* pos, char c) const {
    const void* hit = std::memchr(pos, c, static_cast<size_t>(end_ - pos));
    return hit ? static_cast<const char*>(hit) : end_;
  }

  const char* end_;
  const char* next_cr_;
  const char* next_lf_;
};

// The content ends at the first NUL byte or at the end of the data. memchr is not handed the null
// pointer of an empty view.
const char* ContentEnd(std::string_view bytes) {
  if (bytes.empty()) return bytes.data();
  const void* nul = std::memchr(bytes.data(), '\0', bytes.size());
  return nul ? static_cast<const char*>(nul) : bytes.data() + bytes.size();
}

std::vector<std::string> SplitRange(const char* pos, const char* end) {
  std::vector<std::string> lines;
  if (pos == end) return lines;
  TerminatorFinder finder(pos, end);
  while (pos < end) {
    const char* stop = finder.Next(pos);
    lines.emplace_back(pos, static_cast<size_t>(stop - pos));
    pos = stop;
    if (pos < end && *pos == '\r') ++pos;
    if (pos < end && *pos == '\n') ++pos;
  }
  return lines;
}
}  // namespace

std::vector<std::string> SplitLines(std::string_view bytes) { return SplitRange(bytes.data(), ContentEnd(bytes)); }

std::string JoinLines(const std::vector<std::string>& lines) {
  size_t total = 0;
  for (const auto& line : lines) total += line.size() + 2;
  std::string text;
  text.resize(total);
  char* out = text.data();
  for (const auto& line : lines) {
    if (!line.empty()) std::memcpy(out, line.data(), line.size());
    out += line.size();
    *out++ = '\r';
    *out++ = '\n';
  }
  return text;
}

void LineList::CheckIndex(std::int64_t index) const {
  if (index < 0 || index >= static_cast<std::int64_t>(lines_.size())) {
    throw ConfigError(msg::ListIndexOutOfBounds(index));
  }
}

const std::string& LineList::Get(std::int64_t index) const {
  CheckIndex(index);
  return lines_[static_cast<size_t>(index)];
}

void LineList::Put(std::int64_t index, std::string text) {
  CheckIndex(index);
  lines_[static_cast<size_t>(index)] = std::move(text);
}

void LineList::Clear() {
  lines_.clear();
  cut_at_nul_ = false;
}

void LineList::SetText(std::string_view bytes) {
  const char* end = ContentEnd(bytes);
  lines_ = SplitRange(bytes.data(), end);
  cut_at_nul_ = end != bytes.data() + bytes.size();
}
