// The integer conversion, checked against a simple reference on every input: ParseInteger gives the
// reference's value or nothing, StrToInt raises the exact message exactly when the reference refuses,
// StrToIntDef gives the default then. The sanitizers watch for undefined behaviour on the way.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

#include "core/error.h"
#include "core/int_text.h"

namespace {

bool IsDecimalDigit(char c) { return c >= '0' && c <= '9'; }
bool IsHexDigit(char c) { return IsDecimalDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

std::string_view StripLeadingZeros(std::string_view digits) {
  while (digits.size() > 1 && digits.front() == '0') digits.remove_prefix(1);
  return digits;
}

// One or more hex digits; at most 32 significant bits, read as a signed number.
std::optional<std::int64_t> ReferenceHex(std::string_view digits) {
  if (digits.empty()) return std::nullopt;
  for (char c : digits) {
    if (!IsHexDigit(c)) return std::nullopt;
  }
  digits = StripLeadingZeros(digits);
  if (digits.size() > 8) return std::nullopt;
  std::int64_t value = std::stoll(std::string(digits), nullptr, 16);
  if (value >= 0x80000000LL) value -= 0x100000000LL;
  return value;
}

// Optional sign, one or more decimal digits, within -2^31 .. 2^31 - 1.
std::optional<std::int64_t> ReferenceDecimal(std::string_view text) {
  bool negative = false;
  if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
    negative = text.front() == '-';
    text.remove_prefix(1);
  }
  if (text.empty()) return std::nullopt;
  for (char c : text) {
    if (!IsDecimalDigit(c)) return std::nullopt;
  }
  text = StripLeadingZeros(text);
  if (text.size() > 10) return std::nullopt;
  const std::int64_t magnitude = std::stoll(std::string(text));
  const std::int64_t value = negative ? -magnitude : magnitude;
  if (value < -2147483648LL || value > 2147483647LL) return std::nullopt;
  return value;
}

bool StartsWith(std::string_view text, std::string_view prefix) { return text.substr(0, prefix.size()) == prefix; }

// Leading blanks, then any one of the accepted forms for the whole rest.
std::optional<std::int64_t> Reference(std::string_view text) {
  while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  for (std::string_view prefix : {"0x", "0X"}) {
    if (StartsWith(text, prefix)) return ReferenceHex(text.substr(2));
  }
  for (std::string_view prefix : {"$", "x", "X"}) {
    if (StartsWith(text, prefix)) return ReferenceHex(text.substr(1));
  }
  return ReferenceDecimal(text);
}

// The message quotes the text with its bytes read as Latin-1, the host build's code page.
std::string ExpectedMessage(std::string_view text) {
  std::string quoted;
  for (unsigned char c : text) {
    if (c < 0x80) {
      quoted += static_cast<char>(c);
    } else {
      quoted += static_cast<char>(0xC0 | (c >> 6));
      quoted += static_cast<char>(0x80 | (c & 0x3F));
    }
  }
  return "'" + quoted + "' ist kein gültiger Integerwert";
}

[[noreturn]] void Fail(const char* what, std::string_view text) {
  std::fprintf(stderr, "int_text_fuzz: %s for the %zu bytes \"%.*s\"\n", what, text.size(),
               static_cast<int>(text.size()), text.data());
  std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const std::optional<std::int64_t> expected = Reference(text);

  const std::optional<std::int32_t> parsed = ParseInteger(text);
  if (parsed.has_value() != expected.has_value()) Fail("ParseInteger and the reference disagree on acceptance", text);
  if (parsed && *parsed != *expected) Fail("ParseInteger gives another value than the reference", text);

  try {
    const std::int32_t value = StrToInt(text);
    if (!expected) Fail("StrToInt accepts what the reference refuses", text);
    if (value != *expected) Fail("StrToInt gives another value than the reference", text);
  } catch (const UserError& error) {
    if (expected) Fail("StrToInt refuses what the reference accepts", text);
    // what() ends at a NUL byte of the text; file lines never hold one, so compare up to there.
    if (std::string_view(error.what()) != ExpectedMessage(text).c_str()) Fail("StrToInt raises another message", text);
  }

  // Two defaults, so that no accepted value can pass for the default.
  for (std::int32_t fallback : {std::int32_t{-7}, std::int32_t{12345}}) {
    const std::int32_t value = StrToIntDef(text, fallback);
    if (value != (expected ? *expected : fallback)) Fail("StrToIntDef differs from the reference", text);
  }
  return 0;
}
