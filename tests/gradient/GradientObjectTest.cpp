/*
 * Checks the state and arithmetic of a gradient object without drawing anything. The fixture's
 * tests assign a property or ask BlendColors for a blend and read the result back, so rules
 * applied on assignment show in the getter. SafeDivide and RotatePoint are reached through
 * GradientTestAccess and need no gradient object. Googletest builds a fresh fixture for each test,
 * so no assigned value carries over to the next.
 */
#include "gradient/clsGradient.h"
#include "core/SysColors.h"
#include "tests/gradient/GradientTestSupport.h"

#include <gtest/gtest.h>

#include <vector>

namespace orvim {
namespace {

class GradientObject : public ::testing::Test {
protected:
  // Must be declared before gradient, whose initialiser uses it: members are constructed in order
  // of declaration.
  FakeMessageBox boxes;
  clsGradient gradient{boxes};
};

TEST_F(GradientObject, startsWithItsInitialValues) {
  EXPECT_EQ(gradient.Color1(), 0xFFFFD0);
  EXPECT_EQ(gradient.Color2(), 0x400000);
  EXPECT_EQ(gradient.Angle(), 315.0f);
}

// 0x80000005 is the high bit plus index 5, COLOR_WINDOW; 0x18 is 24, COLOR_INFOBK, the last index
// that is resolved.
TEST_F(GradientObject, systemColourIndicesUpTo24AreResolvedWhenAssigned) {
  gradient.Color1(static_cast<ColorValue>(0x80000005u));
  EXPECT_EQ(gradient.Color1(), GetSysColor(COLOR_WINDOW));
  gradient.Color2(static_cast<ColorValue>(0x80000018u));
  EXPECT_EQ(gradient.Color2(), GetSysColor(COLOR_INFOBK));
  gradient.Color1(static_cast<ColorValue>(0x80000019u));
  EXPECT_EQ(gradient.Color1(), static_cast<ColorValue>(0x80000019u)) << "index 25 stays as it is";
  gradient.Color2(0x123456);
  EXPECT_EQ(gradient.Color2(), 0x123456);
}

TEST_F(GradientObject, angleIsStoredModulo360InSinglePrecision) {
  // -0.000000001 plus 360 rounds to exactly 360, since floats near 360 lie about 0.00003 apart. A
  // stored angle can therefore be 360, although 360 itself is stored as 0.
  const struct {
    float given;
    float stored;
  } cases[] = {{-30.0f, 330.0f}, {720.5f, 0.5f}, {359.5f, 359.5f}, {-360.0f, 0.0f},
               {360.0f, 0.0f},   {-0.000000001f, 360.0f}, {90.0f, 90.0f}};
  for (const auto& c : cases) {
    gradient.Angle(c.given);
    EXPECT_EQ(gradient.Angle(), c.stored) << "given " << c.given;
  }
}

struct BlendCase {
  const char* rule;
  ColorValue from;
  ColorValue to;
  std::int32_t steps;
  std::vector<ColorValue> expected;
};

TEST_F(GradientObject, blendColorsFollowsTheDifferenceOverTheNumberOfEntries) {
  // With n steps, entry k is from + k * (to - from) / n in each channel, rounded, but the last
  // entry is the end colour itself. From 0 to 255 in 4 steps the change is 63.75: 0, 64, 128, then
  // 255 rather than 191.
  const BlendCase cases[] = {
      {"one step gives the two ends", 0x000000, 0x0000FF, 1, {0x000000, 0x0000FF}},
      {"zero steps gives the two ends", 0x000000, 0x0000FF, 0, {0x000000, 0x0000FF}},
      {"negative steps gives the two ends", 0x000000, 0x0000FF, -7, {0x000000, 0x0000FF}},
      {"two steps, no interior", 0x102030, 0x405060, 2, {0x102030, 0x405060}},
      {"127.5 rounds to the even 128", 0x000000, 0x0000FF, 4, {0x000000, 0x000040, 0x000080, 0x0000FF}},
      {"downwards", 0x0000FF, 0x000000, 4, {0x0000FF, 0x0000BF, 0x000080, 0x000000}},
      {"the initial colours", 0xFFFFD0, 0x400000, 5, {0xFFFFD0, 0xD9CCA6, 0xB3997D, 0x8C6653, 0x400000}},
      {"equal colours", 0x336699, 0x336699, 3, {0x336699, 0x336699, 0x336699}},
      {"high bytes only at the ends", 0x7F0000FF, 0x01000000, 3, {0x7F0000FF, 0x0000AA, 0x01000000}},
  };
  for (const BlendCase& c : cases) {
    // Nine leftovers, more than any case expects, so comparing whole vectors shows that old
    // entries are gone and the size is set.
    std::vector<ColorValue> colors{1, 2, 3, 4, 5, 6, 7, 8, 9};
    const std::int32_t count = gradient.BlendColors(c.from, c.to, c.steps, colors);
    EXPECT_EQ(count, static_cast<std::int32_t>(c.expected.size())) << c.rule;
    EXPECT_EQ(colors, c.expected) << c.rule;
  }
}

TEST(SafeDivide, givesZeroForAZeroDivisor) {
  EXPECT_EQ(GradientTestAccess::SafeDivide(7.0, 0.0), 0.0);
  EXPECT_EQ(GradientTestAccess::SafeDivide(-255.0, 4.0), -63.75);
}

TEST(RotatePoint, turnsCounterClockwiseOnTheScreen) {
  const struct {
    SinglePoint centre;
    SinglePoint point;
    float degrees;
    SinglePoint expected;
  } cases[] = {
      {{0, 0}, {10, 0}, 90.0f, {0, -10}},    // straight up: the screen's Y axis points down
      {{0, 0}, {10, 0}, 180.0f, {-10, 0}},
      {{5, 5}, {5, 15}, 90.0f, {15, 5}},     // below the centre turns to its right
      {{50, 20}, {0, 20}, 0.0f, {0, 20}},
  };
  for (const auto& c : cases) {
    // RotatePoint writes its result into the point, so it is given a copy.
    SinglePoint p = c.point;
    const SinglePoint centre = c.centre;
    GradientTestAccess::RotatePoint(centre, p, c.degrees);
    EXPECT_NEAR(p.X, c.expected.X, 1e-5) << c.degrees;
    EXPECT_NEAR(p.Y, c.expected.Y, 1e-5) << c.degrees;
    EXPECT_EQ(centre.X, c.centre.X);
  }
}

}  // namespace
}  // namespace orvim
