#include "core/flag_line.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "core/error.h"
#include "core/line_list.h"
#include "support/error_of.h"
#include "support/line_lists.h"
#include "support/model_files.h"

namespace {
using testing_support::LinesOf;
using testing_support::ListOf;

// Lines of a model file whose marker is at m and whose counts a, b, c sit where the flag-line walk reads
// them; every other line is a distinct filler and the flag line holds "X". Two lines follow the flag line.
std::vector<std::string> ModelLines(std::int64_t m, std::int64_t a, std::int64_t b, std::int64_t c,
                                    const std::string& marker_line = "Library=C:\\Modell\\vantori.dll") {
  return testing_support::ModelLines({m, a, b, c}, marker_line, "X", 2,
                                     [](size_t i) { return "Zeile " + std::to_string(i); });
}

// The first `count` lines as a list.
LineList ToList(const std::vector<std::string>& lines, size_t count) {
  const auto end = lines.begin() + static_cast<std::ptrdiff_t>(std::min(count, lines.size()));
  return ListOf(std::vector<std::string>(lines.begin(), end));
}

// The worked example of the model file layout: counts on lines 15, 24 and 37, flag on line 100.
std::vector<std::string> Example() { return ModelLines(10, 2, 1, 3); }

std::string ErrorOf(const LineList& list) {
  return testing_support::ErrorOf([&list] { FindFlagLine(list, "modell.mqx"); });
}
}  // namespace

TEST(FlagLine, WorkedExampleReadsCountsFromLines15_24_37AndReplacesLine100) {
  const auto original = Example();
  ASSERT_EQ(original[15], "2");
  ASSERT_EQ(original[24], "1");
  ASSERT_EQ(original[37], "3");
  LineList list = ListOf(original);
  EXPECT_EQ(FindMarkerLine(list), 10);
  EXPECT_EQ(FindFlagLine(list, "modell.mqx"), 100);

  for (bool flag : {true, false}) {
    SetFlagLine(list, flag, "modell.mqx");
    auto expected = original;
    expected[100] = flag ? "1" : "0";
    EXPECT_EQ(LinesOf(list), expected);
  }
}

TEST(FlagLine, CountsComeFromTheirOwnLines) {
  // A text that is no integer on exactly one of the three count lines shows which line was read.
  for (size_t line : {15u, 24u, 37u}) {
    auto lines = Example();
    lines[line] = "keine Zahl " + std::to_string(line);
    EXPECT_EQ(ErrorOf(ListOf(lines)), "'keine Zahl " + std::to_string(line) + "' ist kein gültiger Integerwert");
  }
}

TEST(FlagLine, MarkerIsFoundInAnyAsciiCasingAndInsideALongerLine) {
  for (std::string marker : {"vantori.dll", "VANTORI.DLL", "Vantori.Dll", "vAnToRi.DlL",
                             "LoadLibrary(\"c:\\prog\\VANTORI.dll\") ; zweite Hälfte", "xvantori.dllx"}) {
    SCOPED_TRACE(marker);
    LineList list = ListOf(ModelLines(10, 2, 1, 3, marker));
    EXPECT_EQ(FindMarkerLine(list), 10);
    EXPECT_EQ(FindFlagLine(list, "modell.mqx"), 100);
  }
}

TEST(FlagLine, NearMissesAreNoMarker) {
  // Only A-Z are lowered; a different byte, a missing dot or a split marker is no marker.
  for (std::string text :
       {"vantori_dll", "vantoridll", "vantori.dl", "vantori. dll", "\xC4vantori.dl", "vantor\xCD.dll"}) {
    SCOPED_TRACE(text);
    LineList list;
    list.Add("erste");
    list.Add(text);
    list.Add("dritte");
    EXPECT_EQ(ErrorOf(list), "Listenindex überschreitet das Maximum (3)");
  }
}

TEST(FlagLine, FirstMarkerWins) {
  auto lines = Example();
  lines[12] = "vantori.dll auch hier";  // a later marker leads nowhere valid
  lines[60] = "VANTORI.DLL";
  LineList list = ListOf(lines);
  EXPECT_EQ(FindMarkerLine(list), 10);
  EXPECT_EQ(FindFlagLine(list, "modell.mqx"), 100);
}

TEST(FlagLine, NoMarkerRaisesListIndexErrorWithTheLineCount) {
  EXPECT_EQ(ErrorOf(LineList{}), "Listenindex überschreitet das Maximum (0)");
  auto lines = Example();
  lines[10] = "vantori.dl";
  EXPECT_EQ(ErrorOf(ListOf(lines)), "Listenindex überschreitet das Maximum (103)");
}

TEST(FlagLine, CountTextsFollowTheStrictConversion) {
  struct Case {
    std::string text;
    std::string error;  // empty: accepted as the count 2
  };
  const std::vector<Case> cases = {
      {"$2", ""},
      {"0x2", ""},
      {"X2", ""},
      {"   2", ""},
      {"+2", ""},
      {"2 ", "'2 ' ist kein gültiger Integerwert"},
      {"", "'' ist kein gültiger Integerwert"},
      {"zwei", "'zwei' ist kein gültiger Integerwert"},
      {"2147483648", "'2147483648' ist kein gültiger Integerwert"},
      {"\xE4", "'ä' ist kein gültiger Integerwert"},  // the line's code page byte, shown in UTF-8
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    auto lines = Example();
    lines[15] = c.text;
    LineList list = ListOf(lines);
    if (c.error.empty()) {
      EXPECT_EQ(FindFlagLine(list, "modell.mqx"), 100);
    } else {
      EXPECT_EQ(ErrorOf(list), c.error);
    }
  }
}

TEST(FlagLine, PositionBeyondTheLastLineRaisesListIndexErrorWithThatPosition) {
  // The file ends before each line the walk needs in turn.
  const std::vector<std::pair<size_t, int>> cases = {{11, 15}, {15, 15}, {24, 24}, {37, 37}, {100, 100}};
  for (const auto& [count, position] : cases) {
    SCOPED_TRACE(count);
    EXPECT_EQ(ErrorOf(ToList(Example(), count)),
              "Listenindex überschreitet das Maximum (" + std::to_string(position) + ")");
  }
  // The flag line as the very last line is fine.
  EXPECT_EQ(FindFlagLine(ToList(Example(), 101), "modell.mqx"), 100);
}

TEST(FlagLine, HugeCountsGiveTheTrue64BitPositionNeverAWrappedOne) {
  struct Case {
    size_t line;
    std::string text;
    std::int64_t position;  // the first line the walk then needs
  };
  const std::vector<Case> cases = {
      {15, "2147483647", 10 + 2147483647LL + 12},  // b's line: 2147483669, wraps negative in 32 bits
      {15, "$7FFFFFFF", 10 + 2147483647LL + 12},
      {24, "2147483647", 10 + 2 + 5 * 2147483647LL + 20},  // c's line: 5b alone overflows 32 bits
      {24, "858993459", 10 + 2 + 5 * 858993459LL + 20},    // 4294967327: in 32 bits line 31, inside the file
      {37, "2147483647", 10 + 2 + 6 + 2147483647LL + 79},  // the flag line
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    auto lines = Example();
    lines[c.line] = c.text;
    EXPECT_EQ(ErrorOf(ListOf(lines)), "Listenindex überschreitet das Maximum (" + std::to_string(c.position) + ")");
  }
}

TEST(FlagLine, NegativeCountIsRefusedWithTheFileNameAndTheCount) {
  struct Case {
    size_t line;
    std::string text;
    std::string count;
  };
  const std::vector<Case> cases = {
      {15, "-1", "-1"},        {15, "-5", "-5"},  // would still land inside the file: refused all the same
      {24, "-1", "-1"},        {37, "-3", "-3"}, {37, "-2147483648", "-2147483648"},
      {15, "$FFFFFFFF", "-1"},  // hex reads all 32 bits as signed
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    auto lines = Example();
    lines[c.line] = c.text;
    LineList list = ListOf(lines);
    try {
      SetFlagLine(list, true, "Anlage Süd.mqx");
      ADD_FAILURE() << "no error";
    } catch (const UserError& e) {
      EXPECT_STREQ(e.what(), ("Datei Anlage Süd.mqx enthält einen ungültigen Zähler (" + c.count + ")").c_str());
    }
    EXPECT_EQ(LinesOf(list), lines);  // nothing replaced
  }
}

TEST(FlagLine, FailedSetLeavesTheListUnchanged) {
  auto lines = Example();
  lines[37] = "2147483647";
  LineList list = ListOf(lines);
  EXPECT_THROW(SetFlagLine(list, false, "modell.mqx"), UserError);
  EXPECT_EQ(LinesOf(list), lines);
}

namespace {
TEST(ModelFileName, IsExactlyTheExtensionMqxInAnyCase) {
  for (const wchar_t* name :
       {L"a.mqx", L"Halle2.MQX", L"x.Mqx", L"d\u00fcsseldorf.mqx", L"a.b.mqx", L"..mqx", L".mqx"}) {
    EXPECT_TRUE(IsModelFileName(name)) << testing::PrintToString(std::wstring(name));
  }
  for (const wchar_t* name : {L"b.mqxalt", L"B~~~~DFL.MQXA", L"a.mqx.bak", L"a.mq", L"mqx", L"amqx", L"a.mqy"}) {
    EXPECT_FALSE(IsModelFileName(name)) << testing::PrintToString(std::wstring(name));
  }
}
}  // namespace
