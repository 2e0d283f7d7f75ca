/*
 * Checks that SplitLines treats CR LF as one break.
 */
#include <gtest/gtest.h>

#include "config/line_list.h"

TEST(GuiSmoke, SplitsCrLf) { EXPECT_EQ(SplitLines("a\r\nb").size(), 2u); }
