// The skin's band edges: where the three bands of a window's skin end.

#include "gradient/SkinPalette.h"
#include "core/OrvimError.h"

#include <gtest/gtest.h>

#include <cstdint>

using namespace orvim;

TEST(SkinBandEdges, HalfFiveSixthsAndTheFullWidth) {
  std::int16_t a = 0, b = 0, c = 0;
  skinBandEdges(5400, a, b, c);
  EXPECT_EQ(a, 2700);
  EXPECT_EQ(b, 4500);
  EXPECT_EQ(c, 5400);
  skinBandEdges(4440, a, b, c);
  EXPECT_EQ(a, 2220);
  EXPECT_EQ(b, 3700);
  EXPECT_EQ(c, 4440);
  EXPECT_THROW(skinBandEdges(40000, a, b, c), OrvimError);
}
