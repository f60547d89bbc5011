/*
 * Checks the number conversions of core/Numeric.h. A table of texts drives one parameterized test
 * of the lenient reader, and plain tests cover huge values, rounding to 16 and 32 bits with its
 * overflow error, and writing integers as decimal text.
 */
#include "core/Numeric.h"
#include "core/OrvimError.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace orvim;

struct LeadingCase {
  const char* text;
  double value;
};

void PrintTo(const LeadingCase& c, std::ostream* os) { *os << "\"" << c.text << "\""; }

class LeadingNumber : public testing::TestWithParam<LeadingCase> {};

TEST_P(LeadingNumber, ReadsTheLongestLeadingNumber) {
  EXPECT_DOUBLE_EQ(leadingNumberValue(GetParam().text), GetParam().value) << GetParam().text;
}

// Blanks between digits are skipped, so "1 2 0" reads as 120, and an exponent without digits is
// dropped, so "5E+" gives 5. Four hex digits wrap as a signed 16-bit value: &HFFFF is 65535 -
// 65536 = -1.
INSTANTIATE_TEST_SUITE_P(Texts, LeadingNumber, testing::Values(
    LeadingCase{"150", 150}, LeadingCase{"", 0}, LeadingCase{"abc", 0},
    LeadingCase{"7x", 7}, LeadingCase{"1 2 0", 120}, LeadingCase{" \t\n-4", -4},
    LeadingCase{"12.5", 12.5}, LeadingCase{"1.2.3", 1.2}, LeadingCase{".5", 0.5},
    LeadingCase{"-", 0}, LeadingCase{"+8", 8}, LeadingCase{"2E3", 2000},
    LeadingCase{"2e-1x", 0.2}, LeadingCase{"5E", 5}, LeadingCase{"5E+", 5},
    LeadingCase{"&HFF", 255}, LeadingCase{"&HFFFF", -1}, LeadingCase{"&O17", 15},
    LeadingCase{"1e-400", 0}, LeadingCase{"12abc", 12}),
    [](const testing::TestParamInfo<LeadingCase>& row) {
      // Test names must be unique, and the index ensures that: "-" has no letter or digit to add
      // and becomes just "text_9".
      std::string name = "text_" + std::to_string(row.index);
      for (const char* c = row.param.text; *c; ++c) {
        if (std::isalnum(static_cast<unsigned char>(*c))) name += *c;
      }
      return name;
    });

TEST(LeadingNumber, HugeValuesBecomeInfinite) {
  EXPECT_TRUE(std::isinf(leadingNumberValue("1e400")));
  EXPECT_LT(leadingNumberValue("-1e400"), 0);
  EXPECT_TRUE(std::isinf(leadingNumberValue(std::string(400, '9'))));
}

TEST(Rounding, TiesGoToEven) {
  EXPECT_EQ(toInt16(12.5), 12);
  EXPECT_EQ(toInt16(13.5), 14);
  EXPECT_EQ(toInt16(-2.5), -2);
  EXPECT_EQ(toInt16(32767.4), 32767);
  EXPECT_EQ(toInt32(2147483647.0), 2147483647);
}

TEST(Rounding, OutOfRangeRaisesOverflow) {
  // The range applies after rounding: 32767.5 is a tie that goes to the even 32768, one too many,
  // while 32767.4 above still fits.
  for (double v : {32767.5, -32768.6, 40000.0, double(NAN), double(INFINITY)}) {
    try {
      (void)toInt16(v);
      // Reached only when nothing was thrown; it records the failure and lets the loop go on to
      // the remaining values.
      ADD_FAILURE() << v << " did not overflow";
    } catch (const OrvimError& e) {
      EXPECT_EQ(e.number(), static_cast<int>(ErrorNumber::Overflow));
      EXPECT_EQ(e.messageText(), "Overflow");
    }
  }
  EXPECT_THROW((void)toInt32(3e9), OrvimError);
}

TEST(DecimalText, DigitsWithSign) {
  EXPECT_EQ(decimalText(150), "150");
  EXPECT_EQ(decimalText(-7), "-7");
  EXPECT_EQ(decimalText(0), "0");
}
