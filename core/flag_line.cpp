#include "core/flag_line.h"

#include "core/error.h"
#include "core/int_text.h"

namespace {
constexpr std::string_view kMarker = "vantori.dll";

// Only ASCII letters are lowered: bytes of the code page's upper half stay as they are.
char LowerAscii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool ContainsMarker(std::string_view line) {
  for (size_t start = 0; start + kMarker.size() <= line.size(); ++start) {
    size_t i = 0;
    while (i < kMarker.size() && LowerAscii(line[start + i]) == kMarker[i]) ++i;
    if (i == kMarker.size()) return true;
  }
  return false;
}

// A count is read with the strict conversion; a negative one would lead the arithmetic backwards onto
// lines of another meaning, so the file is refused.
std::int64_t ReadCount(const LineList& lines, std::int64_t index, std::string_view file_name) {
  const std::int64_t count = StrToInt(lines.Get(index));
  if (count < 0) throw UserError(msg::InvalidCount(file_name, count));
  return count;
}
}  // namespace

std::int64_t FindMarkerLine(const LineList& lines) {
  for (int i = 0; i < lines.Count(); ++i) {
    if (ContainsMarker(lines.Get(i))) return i;
  }
  // The scan runs past the last line, so the index asked for is the line count.
  throw UserError(msg::ListIndexOutOfBounds(lines.Count()));
}

std::int64_t FindFlagLine(const LineList& lines, std::string_view file_name) {
  // Counts are at most 2^31 - 1, so every sum below stays far inside 64 bits.
  const std::int64_t m = FindMarkerLine(lines);
  const std::int64_t p1 = m + 5;
  const std::int64_t a = ReadCount(lines, p1, file_name);
  const std::int64_t p2 = p1 + a + 7;
  const std::int64_t b = ReadCount(lines, p2, file_name);
  const std::int64_t p3 = p2 + 5 * b + 8;
  const std::int64_t c = ReadCount(lines, p3, file_name);
  const std::int64_t flag_line = p3 + c + b + 59;
  lines.Get(flag_line);  // raises the list index error with this position when it lies outside
  return flag_line;
}

void SetFlagLine(LineList& lines, bool flag, std::string_view file_name) {
  lines.Put(FindFlagLine(lines, file_name), flag ? "1" : "0");
}

bool IsModelFileName(std::wstring_view name) {
  constexpr std::wstring_view kExtension = L".mqx";
  if (name.size() < kExtension.size()) return false;
  const std::wstring_view ending = name.substr(name.size() - kExtension.size());
  for (size_t i = 0; i < kExtension.size(); ++i) {
    const wchar_t c = ending[i];
    const wchar_t lower = (c >= L'A' && c <= L'Z') ? static_cast<wchar_t>(c - L'A' + L'a') : c;
    if (lower != kExtension[i]) return false;
  }
  return true;
}
