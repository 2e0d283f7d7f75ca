#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "core/driver_address.h"
#include "core/error.h"
#include "core/line_list.h"
#include "support/line_lists.h"

namespace {
using Lines = std::vector<std::string>;
using testing_support::LinesOf;
using testing_support::ListOf;

struct ScanCase {
  const char* name;
  Lines lines;
  std::optional<int> index;  // nullopt: no address line
  std::string value;
};

void PrintTo(const ScanCase& c, std::ostream* out) { *out << c.name; }

class AddressScan : public testing::TestWithParam<ScanCase> {};

TEST_P(AddressScan, FindsLastMatchAndItsValue) {
  const ScanCase& c = GetParam();
  const std::optional<AddressLine> found = FindAddressLine(ListOf(c.lines));
  ASSERT_EQ(found.has_value(), c.index.has_value());
  if (!found) return;
  EXPECT_EQ(found->index, *c.index);
  EXPECT_EQ(found->value, c.value);
}

INSTANTIATE_TEST_SUITE_P(
    Files, AddressScan,
    testing::Values(ScanCase{"SecondLine", {"A=1", "IPAddress=192.168.0.1"}, 1, "192.168.0.1"},
                    ScanCase{"BlanksKept", {"IPAddress = 1.2.3.4 "}, 0, " 1.2.3.4 "},
                    ScanCase{"WordWithoutEquals", {"x", "IPAddress"}, 1, "IPAddress"},
                    ScanCase{"LastMatchWins", {"IPAddress=1.1.1.1", "B=2", "IPAddress=2.2.2.2", "C=3"}, 2, "2.2.2.2"},
                    ScanCase{"LowerCaseDoesNotMatch", {"ipaddress=1.2.3.4", "IpAddress=5"}, std::nullopt, ""},
                    ScanCase{"SubstringAnywhere", {"; old IPAddress=9.9.9.9"}, 0, "9.9.9.9"},
                    ScanCase{"FirstEqualsSplits", {"Key=IPAddress=1=2"}, 0, "IPAddress=1=2"},
                    ScanCase{"EmptyValue", {"IPAddress="}, 0, ""},
                    ScanCase{"NoAddressLine", {"A=1", "B=2"}, std::nullopt, ""},
                    ScanCase{"EmptyFile", {}, std::nullopt, ""}),
    [](const testing::TestParamInfo<ScanCase>& info) { return std::string(info.param.name); });

TEST(AddressLineText, IsPrefixPlusAddressAsTyped) {
  EXPECT_EQ(MakeAddressLine("10.0.0.5"), "IPAddress=10.0.0.5");
  EXPECT_EQ(MakeAddressLine(" 1.2.3.4"), "IPAddress= 1.2.3.4");
  EXPECT_EQ(MakeAddressLine(""), "IPAddress=");
}

struct PutCase {
  const char* name;
  Lines before;
  std::string address;
  Lines after;
};

void PrintTo(const PutCase& c, std::ostream* out) { *out << c.name; }

class AddressCommit : public testing::TestWithParam<PutCase> {};

// Scan, then put the address where the scan pointed: what the commit does to the file's lines.
TEST_P(AddressCommit, ReplacesFoundLineOrAppends) {
  const PutCase& c = GetParam();
  LineList list = ListOf(c.before);
  const std::optional<AddressLine> found = FindAddressLine(list);
  PutAddressLine(list, found ? std::optional<int>(found->index) : std::nullopt, c.address);
  EXPECT_EQ(LinesOf(list), c.after);
}

INSTANTIATE_TEST_SUITE_P(
    Files, AddressCommit,
    testing::Values(
        PutCase{"NewAddress", {"A=1", "IPAddress=192.168.0.1"}, "10.0.0.5", {"A=1", "IPAddress=10.0.0.5"}},
        PutCase{"UneditedValueLosesBlankBeforeEquals", {"IPAddress = 1.2.3.4"}, " 1.2.3.4", {"IPAddress= 1.2.3.4"}},
        PutCase{"SecondMatchReplacedFirstKept",
                {"IPAddress=1.1.1.1", "IPAddress=2.2.2.2"},
                "3.3.3.3",
                {"IPAddress=1.1.1.1", "IPAddress=3.3.3.3"}},
        PutCase{"EmptyField", {"A=1", "IPAddress=1.2.3.4", "B=2"}, "", {"A=1", "IPAddress=", "B=2"}},
        PutCase{"NoAddressLineAppends", {"A=1", "B=2"}, "10.0.0.5", {"A=1", "B=2", "IPAddress=10.0.0.5"}},
        PutCase{"EmptyFileGetsOneLine", {}, "10.0.0.5", {"IPAddress=10.0.0.5"}}),
    [](const testing::TestParamInfo<PutCase>& info) { return std::string(info.param.name); });

TEST(AddressCommit, StaleIndexRaisesTheBoundsError) {
  LineList list = ListOf({"A=1"});
  try {
    PutAddressLine(list, 1, "x");
    ADD_FAILURE() << "no error";
  } catch (const UserError& e) {
    EXPECT_STREQ(e.what(), "Listenindex überschreitet das Maximum (1)");
  }
  EXPECT_EQ(LinesOf(list), Lines{"A=1"});
}

TEST(ConfigFilePathFor, FolderOfTheExecutableWithItsSeparator) {
  const struct {
    std::wstring exe;
    std::wstring config;
  } cases[] = {
      {L"C:\\Programme\\SPS\\spskonfig.exe", L"C:\\Programme\\SPS\\ZVS7DRV.CFG"},
      {L"C:\\spskonfig.exe", L"C:\\ZVS7DRV.CFG"},
      {L"\\\\server\\share\\tools\\spskonfig.exe", L"\\\\server\\share\\tools\\ZVS7DRV.CFG"},
      {L"/opt/sps/spskonfig.exe", L"/opt/sps/ZVS7DRV.CFG"},
      {L"C:\\a.b\\mixed/spskonfig.exe", L"C:\\a.b\\mixed/ZVS7DRV.CFG"},
      {L"C:spskonfig.exe", L"C:ZVS7DRV.CFG"},
      {L"spskonfig.exe", L"ZVS7DRV.CFG"},
  };
  for (const auto& c : cases) EXPECT_EQ(ConfigFilePathFor(c.exe), c.config);
}
}  // namespace

namespace {
// What a line break in the field would do: split the address line and add lines of the typist's choosing.
TEST(AddressCheck, RefusesControlCharactersSayingWhichAndKeepsBlanks) {
  const struct {
    std::string address;
    std::string message;  // empty: accepted
  } cases[] = {
      {"1.2.3.4\r\nFoo=bar", "Die IP-Adresse darf keinen Zeilenumbruch enthalten"},
      {"1.2.3.4\nFoo=bar", "Die IP-Adresse darf keinen Zeilenumbruch enthalten"},
      {"\r", "Die IP-Adresse darf keinen Zeilenumbruch enthalten"},
      {"1.2.3.4\t", "Die IP-Adresse darf keinen Tabulator enthalten"},
      {std::string("1.2\0.3", 5), "Die IP-Adresse darf kein Steuerzeichen enthalten (Zeichencode 0)"},
      {"\x1b[2J", "Die IP-Adresse darf kein Steuerzeichen enthalten (Zeichencode 27)"},
      {"a\x7f", "Die IP-Adresse darf kein Steuerzeichen enthalten (Zeichencode 127)"},
      {"", ""},
      {" 192.168.0.1 ", ""},
      {"Halle S\xfc"
       "d \x80\xa0\xff",
       ""},
  };
  for (const auto& c : cases) {
    std::string message;
    try {
      CheckAddress(c.address);
    } catch (const UserError& e) {
      message = e.what();
    }
    EXPECT_EQ(message, c.message) << testing::PrintToString(c.address);
  }
  EXPECT_EQ(FirstControlCharacter(std::wstring_view(L"a\u00a0\u0085b\r")), U'\r');
}
}  // namespace
