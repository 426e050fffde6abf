/*
 * Checks how colour texts become ARGB values, and how opacity, channels and hex integers come out
 * at their limits.
 */
#include <gtest/gtest.h>

#include "AppConstants/app_colors.h"

using namespace till;

TEST(HexColor, FixedTextsReadStrictly) {
  EXPECT_EQ(HexColor::fromHex("22bb33"), AppColors::success);
  EXPECT_EQ(HexColor::fromHex("#22bb33"), AppColors::success);
  EXPECT_EQ(HexColor::fromHex("BB2124"), AppColors::error);
  EXPECT_EQ(HexColor::fromHex("80FF0000").argb, 0x80FF0000u);
  EXPECT_THROW(HexColor::fromHex("red"), std::invalid_argument);
}

TEST(Color, OpacityAndChannels) {
  Color c{0xFF1E88E5};
  EXPECT_EQ(c.withOpacity(0.8).argb, 0xCC1E88E5u);
  // Opacity replaces the alpha instead of scaling it: 0.8 * 255 = 204 (0xCC) both times, where
  // multiplying twice would leave about 163.
  EXPECT_EQ(c.withOpacity(0.8).withOpacity(0.8).alpha(), 204);
  EXPECT_EQ(c.red(), 0x1E);
  EXPECT_EQ(c.blue(), 0xE5);
  EXPECT_EQ(parseHexInteger(" ff "), 255);
  EXPECT_EQ(parseHexInteger("-1"), -1);
  EXPECT_EQ(colorFromBits(-1).argb, 0xFFFFFFFFu);
  EXPECT_FALSE(parseHexInteger("10000000000000000"));
  EXPECT_FALSE(parseHexInteger(""));
}
