#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "core/error.h"
#include "core/line_list.h"
#include "support/line_lists.h"

using testing_support::JoinLines;
using testing_support::LinesOf;
using testing_support::SplitLines;

namespace {
using Lines = std::vector<std::string>;
using namespace std::string_literals;  // "..."s keeps embedded NUL bytes

struct SplitCase {
  const char* name;
  std::string bytes;
  Lines lines;
  bool cut_at_nul;
};

void PrintTo(const SplitCase& c, std::ostream* out) { *out << c.name; }

class SplitTest : public testing::TestWithParam<SplitCase> {};

TEST_P(SplitTest, SplitsIntoLines) {
  const SplitCase& c = GetParam();
  EXPECT_EQ(SplitLines(c.bytes), c.lines);
  LineList list;
  list.Add("old");
  list.SetText(c.bytes);
  EXPECT_EQ(LinesOf(list), c.lines);
  EXPECT_EQ(list.Count(), static_cast<int>(c.lines.size()));
  EXPECT_EQ(list.CutAtNul(), c.cut_at_nul);
}

INSTANTIATE_TEST_SUITE_P(
    Terminators, SplitTest,
    testing::Values(SplitCase{"CrLf", "a\r\nb", {"a", "b"}, false},
                    SplitCase{"LoneLfThenLoneCrAtEnd", "a\nb\r", {"a", "b"}, false},
                    SplitCase{"LoneCrInside", "a\rb\rc", {"a", "b", "c"}, false},
                    SplitCase{"LfCrStartsEmptyLine", "a\n\rb", {"a", "", "b"}, false},
                    SplitCase{"CrCrIsTwoTerminators", "a\r\rb", {"a", "", "b"}, false},
                    SplitCase{"LfLfIsTwoTerminators", "a\n\nb", {"a", "", "b"}, false},
                    SplitCase{"CrLfLfIsTwoTerminators", "a\r\n\nb", {"a", "", "b"}, false},
                    SplitCase{"TerminatorAtEndAddsNoLine", "a\r\nb\r\n", {"a", "b"}, false},
                    SplitCase{"LastLineWithoutTerminator", "a\r\nlast", {"a", "last"}, false},
                    SplitCase{"EmptyFile", "", {}, false}, SplitCase{"OnlyCrLf", "\r\n", {""}, false},
                    SplitCase{"OnlyLfCr", "\n\r", {"", ""}, false},
                    SplitCase{"BlanksAndHighBytesKept", " x \t\xE4\xFF \r\n", {" x \t\xE4\xFF "}, false},
                    SplitCase{"NulEndsContent", "a\0b\r\nc"s, {"a"}, true}, SplitCase{"NulFirst", "\0a\r\n"s, {}, true},
                    SplitCase{"NulAfterTerminator", "a\r\n\0b"s, {"a"}, true},
                    SplitCase{"NulBetweenCrAndLf", "a\r\0\nb"s, {"a"}, true},
                    SplitCase{"NulAtVeryEnd", "a\r\nb\0"s, {"a", "b"}, true}),
    [](const testing::TestParamInfo<SplitCase>& info) { return std::string(info.param.name); });

struct JoinCase {
  const char* name;
  Lines lines;
  std::string bytes;
};

void PrintTo(const JoinCase& c, std::ostream* out) { *out << c.name; }

class JoinTest : public testing::TestWithParam<JoinCase> {};

TEST_P(JoinTest, EndsEveryLineWithCrLf) {
  const JoinCase& c = GetParam();
  EXPECT_EQ(JoinLines(c.lines), c.bytes);
  LineList list;
  for (const auto& line : c.lines) list.Add(line);
  EXPECT_EQ(list.Text(), c.bytes);
}

INSTANTIATE_TEST_SUITE_P(Lines, JoinTest,
                         testing::Values(JoinCase{"EmptyList", {}, ""}, JoinCase{"OneEmptyLine", {""}, "\r\n"},
                                         JoinCase{"TwoLines", {"a", "b"}, "a\r\nb\r\n"},
                                         JoinCase{"EmptyLinesInside", {"", "x", ""}, "\r\nx\r\n\r\n"},
                                         JoinCase{"LongLineAndHighBytes",
                                                  {std::string(1000, 'q'), "\xE4\xFF"},
                                                  std::string(1000, 'q') + "\r\n\xE4\xFF\r\n"}),
                         [](const testing::TestParamInfo<JoinCase>& info) { return std::string(info.param.name); });

TEST(LineListRoundTrip, TerminatorsBecomeCrLfAndLastLineGetsOne) {
  LineList list;
  list.SetText("a\nb\rc\n\rd");
  EXPECT_EQ(list.Text(), "a\r\nb\r\nc\r\n\r\nd\r\n");
}

TEST(LineListRoundTrip, ClearForgetsTheNulCut) {
  LineList list;
  list.SetText("a\0b"s);
  ASSERT_TRUE(list.CutAtNul());
  list.SetText("a\r\n");
  EXPECT_FALSE(list.CutAtNul());
  list.SetText("a\0b"s);
  list.Clear();
  EXPECT_FALSE(list.CutAtNul());
  EXPECT_EQ(list.Count(), 0);
}

TEST(LineListIndex, PutReplacesOnlyThatLine) {
  LineList list;
  list.SetText("a\r\nb\r\nc\r\n");
  list.Put(1, "new");
  EXPECT_EQ(LinesOf(list), (Lines{"a", "new", "c"}));
  EXPECT_EQ(list.Get(1), "new");
}

struct BoundsCase {
  const char* name;
  int line_count;
  std::int64_t index;
  const char* message;
};

void PrintTo(const BoundsCase& c, std::ostream* out) { *out << c.name; }

class LineListBounds : public testing::TestWithParam<BoundsCase> {};

TEST_P(LineListBounds, GetAndPutRaiseWithTheIndexAskedFor) {
  const BoundsCase& c = GetParam();
  LineList list;
  for (int i = 0; i < c.line_count; ++i) list.Add("line");
  const Lines before = LinesOf(list);

  auto expect_error = [&](auto action) {
    try {
      action();
      ADD_FAILURE() << "no error for index " << c.index;
    } catch (const UserError& e) {
      EXPECT_STREQ(e.what(), c.message);
    }
  };
  expect_error([&] { list.Get(c.index); });
  expect_error([&] { list.Put(c.index, "x"); });
  EXPECT_EQ(LinesOf(list), before);
}

INSTANTIATE_TEST_SUITE_P(
    Indexes, LineListBounds,
    testing::Values(BoundsCase{"IndexEqualsCount", 3, 3, "Listenindex überschreitet das Maximum (3)"},
                    BoundsCase{"MinusOne", 3, -1, "Listenindex überschreitet das Maximum (-1)"},
                    BoundsCase{"EmptyList", 0, 0, "Listenindex überschreitet das Maximum (0)"},
                    // Would wrap to index 0 if cut to 32 bits on the way.
                    BoundsCase{"Beyond32Bits", 3, 4294967296LL, "Listenindex überschreitet das Maximum (4294967296)"},
                    BoundsCase{"MostNegative32", 3, -2147483648LL,
                               "Listenindex überschreitet das Maximum (-2147483648)"}),
    [](const testing::TestParamInfo<BoundsCase>& info) { return std::string(info.param.name); });
}  // namespace

namespace {
// Lines of every length around the 16-byte steps of the scan, each ended by one of the four terminators
// (none empty, so that no lone CR meets the LF of the next terminator).
struct LongLineFile {
  std::string bytes;
  Lines lines;
};

LongLineFile MakeLongLineFile() {
  const char* const terminators[] = {"\r\n", "\n", "\r", "\n\r"};
  LongLineFile file;
  int n = 0;
  for (size_t length : {1, 15, 16, 17, 31, 32, 33, 47, 100}) {
    for (const char* terminator : terminators) {
      std::string line(length, static_cast<char>('a' + n++ % 26));
      file.bytes += line + terminator;
      file.lines.push_back(line);
      if (std::string(terminator) == "\n\r") file.lines.push_back("");  // LF CR ends an empty line too
    }
  }
  return file;
}

std::string JoinByHand(const Lines& lines) {
  std::string text;
  for (const auto& line : lines) text += line + "\r\n";
  return text;
}
}  // namespace

TEST(LineListLongLines, SplitsAtEveryOffsetAndSavesReplacedLinesInPlace) {
  const LongLineFile file = MakeLongLineFile();
  LineList list;
  list.SetText(file.bytes);
  ASSERT_EQ(LinesOf(list), file.lines);

  // Replaced lines anywhere, also inside runs of CR LF lines, come out at their place.
  Lines expected = file.lines;
  for (int i : {0, 5, 17, static_cast<int>(expected.size()) - 1}) {
    expected[static_cast<size_t>(i)] = "neu " + std::to_string(i);
    list.Put(i, expected[static_cast<size_t>(i)]);
  }
  EXPECT_EQ(list.Text(), JoinByHand(expected));
}

TEST(LineListLongLines, NulPastTheFirstSixteenBytesCutsThere) {
  const std::string bytes = std::string(40, 'x') + "\r\n" + std::string(20, 'y') + '\0' + "z\r\n";
  LineList list;
  list.SetText(bytes);
  EXPECT_TRUE(list.CutAtNul());
  EXPECT_EQ(LinesOf(list), (Lines{std::string(40, 'x'), std::string(20, 'y')}));
  EXPECT_EQ(list.Text(), std::string(40, 'x') + "\r\n" + std::string(20, 'y') + "\r\n");
}
