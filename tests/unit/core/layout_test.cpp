// The dialog's geometry without a window: scaling from 96 dpi, a window's place in a work area, and the room a
// form makes for a control that widened.

#include <gtest/gtest.h>

#include <climits>
#include <ostream>
#include <string>

#include "core/layout.h"

namespace {

struct Scaled {
  int value;
  int dpi;
  int expected;
};

void PrintTo(const Scaled& c, std::ostream* out) { *out << c.value << " at " << c.dpi << " dpi"; }

class ScaleTest : public testing::TestWithParam<Scaled> {};

TEST_P(ScaleTest, RoundsHalfAwayFromZeroAsMulDiv) {
  EXPECT_EQ(layout::Scale(GetParam().value, GetParam().dpi), GetParam().expected);
}

const Scaled kScaled[] = {
    {292, 96, 292},
    {292, 144, 438},
    {101, 144, 152},  // 151.5 rounds up
    {-11, 144, -17},  // a font height: -16.5 rounds away from zero
    {-11, 120, -14},
    {-11, 192, -22},
    {13, 120, 16},
    {13, 192, 26},
    {0, 144, 0},
    {1, 48, 1},
    {-1, 48, -1},
    {1, 47, 0},
    {75, 168, 131},
    {INT_MAX, 192, INT_MAX},  // held within int, where MulDiv would give -1
    {INT_MIN, 192, INT_MIN},
};

INSTANTIATE_TEST_SUITE_P(Layout, ScaleTest, testing::ValuesIn(kScaled));

struct Placement {
  const char* name;
  layout::Rect work;
  layout::Point expected;
};

void PrintTo(const Placement& c, std::ostream* out) { *out << c.name; }

class PlaceInsideTest : public testing::TestWithParam<Placement> {};

// A window of 300 x 130 that wants to sit at 751, 401.
TEST_P(PlaceInsideTest, KeepsThePlaceOrMovesJustEnough) {
  const layout::Point place = layout::PlaceInside({751, 401, 1051, 531}, GetParam().work);
  EXPECT_EQ(place.x, GetParam().expected.x);
  EXPECT_EQ(place.y, GetParam().expected.y);
}

const Placement kPlacements[] = {
    {"Room", {0, 0, 1280, 994}, {751, 401}},
    {"ExactFit", {751, 401, 1051, 531}, {751, 401}},
    {"Narrow", {0, 0, 1024, 768}, {724, 401}},
    {"Low", {0, 0, 1280, 480}, {751, 350}},
    {"SmallerThanTheWindow", {10, 20, 200, 100}, {10, 20}},  // the top-left corner stays on the screen
    {"MonitorToTheRight", {1280, 0, 2560, 1024}, {1280, 401}},
    {"MonitorAbove", {0, -1024, 1280, 0}, {751, -130}},
};

INSTANTIATE_TEST_SUITE_P(Layout, PlaceInsideTest, testing::ValuesIn(kPlacements),
                         [](const testing::TestParamInfo<Placement>& info) { return std::string(info.param.name); });

struct Widening {
  const char* name;
  layout::Rect laid_out;
  layout::Rect now;
  layout::Size expected;
};

void PrintTo(const Widening& c, std::ostream* out) { *out << c.name; }

class MakeRoomForTest : public testing::TestWithParam<Widening> {};

// The dialog's client area of 292 x 101 at 96 dpi.
TEST_P(MakeRoomForTest, GrowsTheClientAreaByTheLayoutsMargin) {
  const layout::Size grown = layout::MakeRoomFor({292, 101}, GetParam().laid_out, GetParam().now);
  EXPECT_EQ(grown.width, GetParam().expected.width);
  EXPECT_EQ(grown.height, GetParam().expected.height);
}

const Widening kWidenings[] = {
    // The check box at the left keeps its left margin of 16 to the right edge.
    {"LeftControlStillFits", {16, 72, 181, 89}, {16, 72, 260, 89}, {292, 101}},
    {"LeftControlWidens", {16, 72, 181, 89}, {16, 72, 300, 89}, {316, 101}},
    // The button at the right keeps its own margin of 9.
    {"RightControlWidens", {208, 12, 283, 35}, {208, 12, 290, 35}, {299, 101}},
    {"ControlGrowsDown", {16, 72, 181, 89}, {16, 72, 181, 95}, {292, 107}},
    // A control laid out past the edge keeps no margin there.
    {"ControlPastTheEdge", {280, 90, 300, 110}, {280, 90, 310, 120}, {310, 120}},
    {"Unchanged", {208, 44, 283, 67}, {208, 44, 283, 67}, {292, 101}},
};

INSTANTIATE_TEST_SUITE_P(Layout, MakeRoomForTest, testing::ValuesIn(kWidenings),
                         [](const testing::TestParamInfo<Widening>& info) { return std::string(info.param.name); });

}  // namespace
