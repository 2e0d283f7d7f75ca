#include "core/registry_string.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

namespace {

struct Case {
  const char* name;
  std::vector<std::uint8_t> data;
  std::u16string text;
};

void PrintTo(const Case& c, std::ostream* out) { *out << c.name; }

class RegistryStringText : public testing::TestWithParam<Case> {};

TEST_P(RegistryStringText, IsTheWholeCharactersUpToTheFirstNul) {
  const Case& c = GetParam();
  EXPECT_EQ(::RegistryStringText(c.data.data(), c.data.size()), c.text);
}

INSTANTIATE_TEST_SUITE_P(Data, RegistryStringText,
                         testing::Values(Case{"Terminated", {'1', 0, 0, 0}, u"1"},
                                         Case{"Unterminated", {'1', 0, '0', 0}, u"10"},
                                         Case{"OddLastByteIgnored", {'1', 0, '0'}, u"1"}, Case{"OneByte", {'1'}, u""},
                                         Case{"Empty", {}, u""},
                                         Case{"StopsAtTheFirstNul", {'a', 0, 0, 0, 'b', 0}, u"a"},
                                         Case{"LittleEndian", {0xFC, 0x00, 0xAC, 0x20}, u"\u00FC\u20AC"},
                                         Case{"NulByteInsideACharacterIsNoNul", {0x00, 0x01, 'x', 0}, u"\u0100x"}),
                         [](const testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

}  // namespace
