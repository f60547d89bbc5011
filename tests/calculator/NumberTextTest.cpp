// The strict operand-text conversions, and that every written text reads back.

#include "calculator/NumberText.h"
#include "core/OrvimError.h"

#include <gtest/gtest.h>

#include <bit>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <iomanip>
#include <limits>
#include <optional>
#include <ostream>
#include <random>
#include <string>
#include <vector>

using namespace orvim;

namespace {

// Checks the reading and writing of operand texts, first apart and then against each other. One
// table pairs texts with the double each must read as, a second lists texts that must yield no
// value, and a third pairs doubles with their exact text. expectRoundTrip then joins both
// directions, writing a double, reading the text and writing it again. Two tests feed it: one with
// the limits, the powers of ten and their neighbouring doubles, the other with a seeded random
// sweep.
struct ReadCase {
  std::string text;
  double value;
};

void PrintTo(const ReadCase& c, std::ostream* os) { *os << "\"" << c.text << "\""; }

class TextToNumber : public testing::TestWithParam<ReadCase> {};

TEST_P(TextToNumber, Reads) {
  const std::optional<double> v = textToNumber(GetParam().text);
  // ASSERT stops here, because the next lines dereference the value.
  ASSERT_TRUE(v.has_value()) << GetParam().text;
  EXPECT_EQ(*v, GetParam().value) << GetParam().text;
  // -0.0 == 0 is true, so the line above cannot tell "-0." from "0."; the sign bit can.
  EXPECT_EQ(std::signbit(*v), std::signbit(GetParam().value)) << GetParam().text;
}

// The value is judged as a whole, not by its parts: a 1 with 400 zeros would overflow alone, but
// with E-300 it is 1e100. 308 nines read as 1e308 because doubles of that size lie far more than 1
// apart.
INSTANTIATE_TEST_SUITE_P(OperandTexts, TextToNumber, testing::Values(
    ReadCase{"0", 0}, ReadCase{"7", 7}, ReadCase{"75", 75}, ReadCase{"007", 7},
    ReadCase{"5.", 5}, ReadCase{"-.5", -0.5}, ReadCase{".5", 0.5}, ReadCase{"0.", 0},
    ReadCase{"0.0", 0}, ReadCase{"-0.", -0.0}, ReadCase{"-0", -0.0}, ReadCase{"-12.25", -12.25},
    ReadCase{"1E+15", 1e15}, ReadCase{"1E-05", 1e-5}, ReadCase{"-2.5E+300", -2.5e300},
    ReadCase{"1E+1", 10}, ReadCase{"1E-0", 1}, ReadCase{"1.E+2", 100},
    ReadCase{"1.79769313486231E+308", 1.79769313486231e308},
    ReadCase{"4.94065645841247E-324", std::numeric_limits<double>::denorm_min()},
    // Magnitudes below the subnormals read as zero of their sign.
    ReadCase{"1E-400", 0}, ReadCase{"-1E-400", -0.0}, ReadCase{"1E-99999999999999999999", 0},
    ReadCase{"0." + std::string(400, '0') + "1", 0},
    // Long texts whose value is in range.
    ReadCase{std::string(400, '0') + "1", 1}, ReadCase{"1" + std::string(400, '0') + "E-300", 1e100},
    ReadCase{std::string(308, '9'), 1e308}));

class TextToNumberFailure : public testing::TestWithParam<std::string> {};

TEST_P(TextToNumberFailure, IsNoNumber) {
  EXPECT_FALSE(textToNumber(GetParam()).has_value()) << "\"" << GetParam() << "\"";
}

// Refusal covers the unfinished texts that del can leave, such as "-" and "1E+", and values that
// are too large. 1.79769313486232E+308 just passes the largest double, about
// 1.79769313486231571E+308, and the last row is still about 1e389 despite its small mantissa.
INSTANTIATE_TEST_SUITE_P(Errors, TextToNumberFailure, testing::Values(
    "", "-", "-.", ".", "+5", " 5", "5 ", "--5", "5-", "1.2.3", "abc", "0x10", "inf", "nan",
    "1e5", "1e+5", "1E5", "1E", "1E+", "1E-", "-1E+", "1E+15.", "1E+1.5", "E+5", "1E++5", "&H10", "1,5",
    "1E+309", "-1E+309", "1.8E+308", "1.79769313486232E+308", "1E+99999999999999999999",
    std::string(309, '9'), "-" + std::string(309, '9'), "0." + std::string(10, '0') + "1E+400"));

struct WriteCase {
  double value;
  std::string text;
};

// 17 digits tell any two doubles apart; with the default six, 999999999999999.9 would print as
// 1e+15.
void PrintTo(const WriteCase& c, std::ostream* os) {
  *os << std::setprecision(17) << c.value << " -> \"" << c.text << "\"";
}

class NumberToText : public testing::TestWithParam<WriteCase> {};

TEST_P(NumberToText, Writes) { EXPECT_EQ(numberToText(GetParam().value), GetParam().text); }

// Rounding to 15 digits comes before the choice of form: 999999999999999.9 becomes 1E+15, while
// 999999999999999 stays plain. Plain form runs from 0.0001 up to below 1E+15.
INSTANTIATE_TEST_SUITE_P(Values, NumberToText, testing::Values(
    WriteCase{0, "0"}, WriteCase{-0.0, "0"}, WriteCase{5, "5"}, WriteCase{-12, "-12"},
    WriteCase{1024, "1024"}, WriteCase{0.5, "0.5"}, WriteCase{-0.25, "-0.25"}, WriteCase{12.5, "12.5"},
    WriteCase{1.0 / 3, "0.333333333333333"}, WriteCase{2.0 / 3, "0.666666666666667"},
    WriteCase{-1.0 / 3, "-0.333333333333333"}, WriteCase{0.1 + 0.2, "0.3"},
    WriteCase{1e14, "100000000000000"}, WriteCase{999999999999999, "999999999999999"},
    WriteCase{123456789012345.6, "123456789012346"}, WriteCase{1e15, "1E+15"},
    WriteCase{999999999999999.9, "1E+15"}, WriteCase{1234567890123456789.0, "1.23456789012346E+18"},
    WriteCase{0.0001, "0.0001"}, WriteCase{0.000123456, "0.000123456"}, WriteCase{0.00001, "1E-05"},
    WriteCase{1.5e-5, "1.5E-05"}, WriteCase{0.99999999999999999, "1"}, WriteCase{0.000099999999999999999, "0.0001"},
    WriteCase{1e100, "1E+100"}, WriteCase{-2.5e300, "-2.5E+300"}, WriteCase{9.9999998e15, "9.9999998E+15"},
    WriteCase{DBL_MAX, "1.79769313486231E+308"}, WriteCase{-DBL_MAX, "-1.79769313486231E+308"},
    WriteCase{1.797693134862315e308, "1.79769313486231E+308"},
    WriteCase{1.79769313486231e308, "1.79769313486231E+308"},
    WriteCase{1.7976931348623e308, "1.7976931348623E+308"},
    WriteCase{DBL_MIN, "2.2250738585072E-308"},
    WriteCase{std::numeric_limits<double>::denorm_min(), "4.94065645841247E-324"},
    WriteCase{-std::numeric_limits<double>::denorm_min(), "-4.94065645841247E-324"}));

TEST(NumberToTextFailure, NonFiniteValuesRaiseAnOverflow) {
  for (double v : {std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity(),
                   std::numeric_limits<double>::quiet_NaN()}) {
    // Caught by hand since the error number has to be checked as well as the type; NaN must report
    // Overflow too.
    try {
      (void)numberToText(v);
      ADD_FAILURE() << "no failure for " << v;
    } catch (const OrvimError& e) {
      EXPECT_EQ(e.number(), static_cast<int>(ErrorNumber::Overflow));
    }
  }
}

// Significant digits of a written text: the mantissa's digits from the first
// non-zero one, the exponent left out.
int significantDigits(const std::string& text) {
  // Without an E, find gives npos and substr keeps the whole text.
  const std::string mantissa = text.substr(0, text.find('E'));
  int count = 0;
  bool started = false;
  for (char c : mantissa) {
    if (c < '0' || c > '9') continue;
    if (c != '0') started = true;
    // Zeros count once a non-zero digit has been seen: "0.0001" has 1 digit, "100000000000000" has
    // 15 and "0" has none.
    if (started) ++count;
  }
  return count;
}

// Every written text reads back, is written again identically, keeps 15
// significant digits at most and stays within half a unit of the 15th digit.
void expectRoundTrip(double v) {
  const std::string text = numberToText(v);
  const std::optional<double> back = textToNumber(text);
  ASSERT_TRUE(back.has_value()) << text << " does not read back (" << v << ")";
  // Text and double must settle after one pass, so that a result shown and then reused does not
  // drift.
  ASSERT_EQ(numberToText(*back), text) << v;
  ASSERT_LE(significantDigits(text), 15) << text;
  ASSERT_EQ(text.find_first_not_of("-0123456789.E+"), std::string::npos) << text;
  // Both zeros are written "0", so the sign of -0.0 is lost and not compared.
  if (v == 0) {
    ASSERT_EQ(text, "0");
  } else if (std::fabs(v) >= DBL_MIN) {
    // The largest magnitudes are cut, not rounded: at most one unit off.
    ASSERT_LE(std::fabs(*back - v), 1e-14 * std::fabs(v)) << text << " for " << v;
    ASSERT_EQ(std::signbit(*back), std::signbit(v)) << text;
  } else {
    // Below DBL_MIN doubles are a fixed step apart, so relative precision fades and just the sign
    // is asked for.
    ASSERT_EQ(std::signbit(*back), std::signbit(v)) << text;
  }
}

TEST(RoundTrip, ExtremesAndTheirNeighbours) {
  const double inf = std::numeric_limits<double>::infinity();
  std::vector<double> values = {DBL_MAX, DBL_MIN, std::numeric_limits<double>::denorm_min(),
                                DBL_EPSILON, 1.0, 0.1, 1e15, 1e-5, 1e-4, 1e14, 5e-324 * 3,
                                DBL_MIN / 2, 1.7976931348623150e308, 1.797693134862315e308};
  for (int e = -323; e <= 308; ++e) values.push_back(std::pow(10.0, e));
  // Taken before the loop, which appends to the same vector; testing against values.size() would
  // never end.
  const std::size_t base = values.size();
  for (std::size_t i = 0; i < base; ++i) {
    double up = values[i];
    double down = values[i];
    for (int step = 0; step < 3; ++step) {
      up = std::nextafter(up, inf);
      down = std::nextafter(down, 0.0);
      // Stepping up from DBL_MAX gives infinity, which numberToText refuses.
      if (std::isfinite(up)) values.push_back(up);
      values.push_back(down);
    }
  }
  for (double v : values) {
    expectRoundTrip(v);
    expectRoundTrip(-v);
  }
}

TEST(RoundTrip, SeededSweepOverAllDoubles) {
  std::mt19937_64 random(0x0A11D0B1E5ull);
  // Exponents below about -324 give 0, and 308 with a factor near 10 can overflow, which the check
  // on spread filters out.
  std::uniform_real_distribution<double> exponent(-330.0, 309.0);
  std::uniform_real_distribution<double> unit(1.0, 10.0);
  for (int i = 0; i < 200000; ++i) {
    // Every bit pattern alike: most fall at the extremes of the exponent range.
    const double bits = std::bit_cast<double>(random());
    if (std::isfinite(bits)) expectRoundTrip(bits);
    // Magnitudes spread evenly over the decades, the ordinary ones included.
    const double spread = unit(random) * std::pow(10.0, std::floor(exponent(random)));
    if (std::isfinite(spread)) expectRoundTrip(spread);
    // Values with few digits, as typed and computed by a user.
    expectRoundTrip(static_cast<double>(static_cast<std::int64_t>(random() % 2000001) - 1000000) / 1000.0);
  }
}

}  // namespace
