// The flag-line arithmetic and the patch of one model file on an in-memory line list built from the
// input. A reference walks the same steps (marker, three counts, flag line) on its own; the code under
// test must agree: on success exactly the reference's flag line changed, otherwise a UserError with
// the reference's message and the list untouched. Anything else (another exception, a crash, undefined
// behaviour, an overflow the sanitizers see) is a finding.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/error.h"
#include "core/flag_line.h"
#include "core/int_text.h"
#include "core/line_list.h"
#include "tests/support/line_lists.h"
#include "tests/support/model_files.h"

namespace {
using testing_support::LinesOf;

constexpr std::string_view kFileName = "Maße.mqx";

// Either the flag line's index or the message the patch must raise.
struct Outcome {
  std::optional<std::int64_t> flag_line;
  std::string message;
};

std::string LowerAscii(std::string text) {
  for (char& c : text) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + ('a' - 'A'));
  }
  return text;
}

std::string Latin1ToUtf8(std::string_view bytes) {
  std::string out;
  for (unsigned char c : bytes) {
    if (c < 0x80) {
      out += static_cast<char>(c);
    } else {
      out += static_cast<char>(0xC0 | (c >> 6));
      out += static_cast<char>(0x80 | (c & 0x3F));
    }
  }
  return out;
}

Outcome Refuse(std::string message) { return {std::nullopt, std::move(message)}; }

// Marker m, then the three counts and the flag line where the model files of the tests have them
// (testing_support::ModelLayout). Counts are read strictly and must not be negative.
Outcome Reference(const std::vector<std::string>& lines) {
  const std::int64_t count = static_cast<std::int64_t>(lines.size());
  std::int64_t m = 0;
  while (m < count && LowerAscii(lines[static_cast<size_t>(m)]).find("vantori.dll") == std::string::npos) ++m;
  if (m == count) return Refuse(msg::ListIndexOutOfBounds(count));

  testing_support::ModelLayout layout{m};
  std::int64_t* const counts[3] = {&layout.a, &layout.b, &layout.c};
  for (int k = 0; k < 3; ++k) {
    const std::int64_t at = k == 0 ? layout.FirstCount() : k == 1 ? layout.SecondCount() : layout.ThirdCount();
    if (at >= count) return Refuse(msg::ListIndexOutOfBounds(at));
    const std::string& text = lines[static_cast<size_t>(at)];
    const std::optional<std::int32_t> value = ParseInteger(text);
    if (!value) return Refuse(msg::NotAnInteger(Latin1ToUtf8(text)));
    if (*value < 0) return Refuse(msg::InvalidCount(kFileName, *value));
    *counts[k] = *value;
  }
  const std::int64_t flag_line = layout.Flag();
  if (flag_line >= count) return Refuse(msg::ListIndexOutOfBounds(flag_line));
  return {flag_line, {}};
}

[[noreturn]] void Fail(const char* what) {
  std::fprintf(stderr, "flag_line_fuzz: %s\n", what);
  std::abort();
}

void CheckPatch(const LineList& original, const Outcome& expected, bool flag) {
  LineList lines = original;
  try {
    SetFlagLine(lines, flag, kFileName);
  } catch (const UserError& error) {
    if (expected.flag_line) Fail("the patch refuses a file the reference accepts");
    if (error.what() != expected.message) Fail("the patch raises another message than the reference");
    if (LinesOf(lines) != LinesOf(original)) Fail("a refused patch changed the list");
    return;
  }
  if (!expected.flag_line) Fail("the patch accepts a file the reference refuses");
  std::vector<std::string> want = LinesOf(original);
  want[static_cast<size_t>(*expected.flag_line)] = flag ? "1" : "0";
  if (LinesOf(lines) != want) Fail("the patch changed other lines than the flag line, or set it wrongly");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  LineList lines;
  lines.SetText(std::string_view(reinterpret_cast<const char*>(data), size));
  const Outcome expected = Reference(LinesOf(lines));

  try {
    const std::int64_t found = FindFlagLine(lines, kFileName);
    if (!expected.flag_line || found != *expected.flag_line) Fail("FindFlagLine differs from the reference");
  } catch (const UserError& error) {
    if (expected.flag_line || error.what() != expected.message) Fail("FindFlagLine refuses unlike the reference");
  }
  CheckPatch(lines, expected, true);
  CheckPatch(lines, expected, false);
  return 0;
}
