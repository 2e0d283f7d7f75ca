/*
 * Checks that ParseInteger, StrToInt and StrToIntDef agree on which texts are integers. Each
 * accepted text must give the same value from all three. Each refused text must give nullopt, the
 * caller's default, and a UserError whose message quotes the text. Shown and the PrintTo overloads
 * make gtest print each case as escaped text.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>
#include <string>

#include "core/error.h"
#include "core/int_text.h"

namespace {
// The text with control and non-ASCII bytes escaped, so the test list stays readable.
std::string Shown(const std::string& text) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string out = "[";
  // Reading each byte as unsigned char keeps bytes from 0x80 up positive, so the shifts below
  // index kHex within 0 to 15.
  for (unsigned char c : text) {
    // Only printable ASCII passes unchanged; space, control bytes, bytes from 0x7F up, backslash
    // and semicolon become \xHH.
    if (c >= 0x21 && c < 0x7F && c != '\\' && c != ';') {
      out += static_cast<char>(c);
    } else {
      out += "\\x";
      // High nibble, then low nibble: 0xE4 gives "\xE4" and a tab gives "\x09".
      out += kHex[c >> 4];
      out += kHex[c & 15];
    }
  }
  return out + "]";
}

struct Accepted {
  const char* text;
  std::int32_t value;
};

// gtest finds this overload through argument-dependent lookup and prints the escaped text instead
// of the struct's raw bytes.
void PrintTo(const Accepted& c, std::ostream* out) { *out << Shown(c.text); }

class IntTextAccepted : public testing::TestWithParam<Accepted> {};

TEST_P(IntTextAccepted, BothFormsGiveTheValue) {
  const Accepted& c = GetParam();
  EXPECT_EQ(ParseInteger(c.text), c.value);
  EXPECT_EQ(StrToInt(c.text), c.value);
  // The default 77 is not the value of any case here, so a wrong fallback shows up as a mismatch.
  EXPECT_EQ(StrToIntDef(c.text, 77), c.value);
}

// Hex texts are read as a 32-bit pattern, so $FFFFFFFF gives -1 and $80000000 gives the minimum.
// That minimum is written as -2147483647 - 1 because the literal 2147483648 does not fit in int.
INSTANTIATE_TEST_SUITE_P(Texts, IntTextAccepted,
                         testing::Values(Accepted{"0", 0}, Accepted{"12", 12}, Accepted{"  12", 12}, Accepted{"+5", 5},
                                         Accepted{"-7", -7}, Accepted{"   -0", 0}, Accepted{"007", 7},
                                         Accepted{"2147483647", 2147483647}, Accepted{"-2147483648", -2147483647 - 1},
                                         Accepted{"0000000000002147483647", 2147483647}, Accepted{"$FFFFFFFF", -1},
                                         Accepted{"$80000000", -2147483647 - 1}, Accepted{"$ff", 255},
                                         Accepted{"0x7fffffff", 2147483647}, Accepted{"x1F", 31}, Accepted{"X1f", 31},
                                         Accepted{"0X10", 16}, Accepted{"  $a", 10}, Accepted{"$000000001", 1}));

struct Refused {
  std::string text;
  const char* message;
};

void PrintTo(const Refused& c, std::ostream* out) { *out << Shown(c.text); }

class IntTextRefused : public testing::TestWithParam<Refused> {};

TEST_P(IntTextRefused, StrictRaisesAndLenientGivesDefault) {
  const Refused& c = GetParam();
  EXPECT_EQ(ParseInteger(c.text), std::nullopt);
  // A second default of -1 shows that the default is passed through unchanged.
  EXPECT_EQ(StrToIntDef(c.text, 77), 77);
  EXPECT_EQ(StrToIntDef(c.text, -1), -1);
  try {
    StrToInt(c.text);
    // This line runs only if StrToInt returned without throwing.
    ADD_FAILURE() << "accepted '" << c.text << "'";
  } catch (const UserError& e) {
    EXPECT_STREQ(e.what(), c.message);
  }
}

// Leading spaces are allowed, but a tab, a trailing space or CR, a sign before a hex prefix, and
// any value outside 32 bits are refused.
INSTANTIATE_TEST_SUITE_P(
    Texts, IntTextRefused,
    testing::Values(
        Refused{"", "'' ist kein gültiger Integerwert"}, Refused{"   ", "'   ' ist kein gültiger Integerwert"},
        Refused{"2147483648", "'2147483648' ist kein gültiger Integerwert"},
        Refused{"-2147483649", "'-2147483649' ist kein gültiger Integerwert"},
        Refused{"99999999999999999999", "'99999999999999999999' ist kein gültiger Integerwert"},
        Refused{"$100000000", "'$100000000' ist kein gültiger Integerwert"},
        Refused{"1 ", "'1 ' ist kein gültiger Integerwert"}, Refused{"0x", "'0x' ist kein gültiger Integerwert"},
        Refused{"$", "'$' ist kein gültiger Integerwert"}, Refused{"-$1", "'-$1' ist kein gültiger Integerwert"},
        Refused{"+0x1", "'+0x1' ist kein gültiger Integerwert"}, Refused{"+", "'+' ist kein gültiger Integerwert"},
        Refused{"- 1", "'- 1' ist kein gültiger Integerwert"}, Refused{"\t1", "'\t1' ist kein gültiger Integerwert"},
        Refused{"1.5", "'1.5' ist kein gültiger Integerwert"}, Refused{"$fg", "'$fg' ist kein gültiger Integerwert"},
        Refused{"0x 1", "'0x 1' ist kein gültiger Integerwert"}, Refused{"1\r", "'1\r' ist kein gültiger Integerwert"},
        // A code-page byte shows as its character; the native build reads bytes as Latin-1.
        Refused{"\xE4", "'ä' ist kein gültiger Integerwert"}));
}  // namespace
