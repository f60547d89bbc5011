// A pasted text becomes the keys that type its number, or is refused whole.

#include "calculator/Calculator.h"
#include "calculator/NumberText.h"
#include "calculator/PastedNumber.h"
#include "tests/calculator/KeySequence.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace orvim;
using orvim::test::parseKeys;

namespace {

// A row for text that must come out as key presses. The expected keys go through parseKeys, so a
// sign key needs a blank before it: "42 -/+" is the keys 4, 2 and the sign key.
struct Accepted {
  // Used unchanged as the test's name suffix, so it must be letters and digits only and unique
  // within the table; GoogleTest rejects other names.
  const char* name;
  const char* pasted;
  const char* keys;  // as parseKeys reads them
};

class PastedNumberAccepted : public testing::TestWithParam<Accepted> {};

TEST_P(PastedNumberAccepted, TypesTheNumbersKeys) {
  const Accepted& row = GetParam();
  const PastedNumber pasted = readPastedNumber(row.pasted);
  // ASSERT, not EXPECT: it leaves the test here on a refusal or an operand, where std::get below
  // would throw std::bad_variant_access.
  ASSERT_TRUE(std::holds_alternative<PastedKeys>(pasted)) << row.pasted;
  // Compares the whole key list, so an extra, missing or reordered key fails too. For "-42" the
  // sign key has to come last.
  EXPECT_EQ(std::get<PastedKeys>(pasted).keys, parseKeys(row.keys)) << row.pasted;
}

// With one separator of each kind the last is the decimal one: "1.234,5" gives 1234.5. A kind that
// repeats separates thousands. The UTF-8 literals are split before the digits because a \x escape
// takes in every hex digit that follows: "\x89" "234" joined up would be a single escape too large
// for a char.
INSTANTIATE_TEST_SUITE_P(
    Table, PastedNumberAccepted,
    testing::Values(Accepted{"Digits", "1234", "1234"}, Accepted{"DecimalPoint", "12.5", "12.5"},
                    Accepted{"CommaAsDecimalPoint", "3,25", "3.25"},
                    Accepted{"LeadingPoint", ".5", ".5"}, Accepted{"TrailingPoint", "7.", "7."},
                    Accepted{"MinusBecomesSignKeyAfterTheDigits", "-42", "42 -/+"},
                    Accepted{"NegativeDecimalWithComma", "-0,5", "0.5 -/+"},
                    Accepted{"BlanksAroundAndInside", "  1 234\n", "1234"},
                    Accepted{"TabsAndLineEnds", "\t9\r\n", "9"},
                    Accepted{"ThinSpaceGroupsThousands", "1\xE2\x80\x89" "234", "1234"},
                    Accepted{"NoBreakAndNarrowSpaces", "1\xC2\xA0" "234\xE2\x80\xAF" "567", "1234567"},
                    Accepted{"CommaThousandsDotDecimal", "1,234,567.89", "1234567.89"},
                    Accepted{"DotThousandsCommaDecimal", "1.234.567,89", "1234567.89"},
                    Accepted{"OneOfEachLastIsDecimal", "1.234,5", "1234.5"},
                    Accepted{"SeveralCommasAreThousands", "1,234,567", "1234567"},
                    Accepted{"SeveralDotsAreThousands", "12.345.678", "12345678"},
                    Accepted{"Apostrophes", "1'234'567.5", "1234567.5"},
                    Accepted{"TypographicApostrophe", "1\xE2\x80\x99" "000", "1000"},
                    Accepted{"BlankAfterMinus", "- 8", "8 -/+"}),
    [](const testing::TestParamInfo<Accepted>& row) { return std::string(row.param.name); });

struct Refused {
  const char* name;
  // A std::string rather than a const char*, because one row builds its 400 nines at run time and
  // a pointer into that temporary would dangle.
  std::string pasted;
};

class PastedNumberRefused : public testing::TestWithParam<Refused> {};

TEST_P(PastedNumberRefused, IsRefusedWhole) {
  const PastedNumber pasted = readPastedNumber(GetParam().pasted);
  ASSERT_TRUE(std::holds_alternative<PasteRefusal>(pasted)) << GetParam().pasted;
  // Only the presence of a reason is checked, so its wording can change without touching this
  // table.
  EXPECT_FALSE(std::get<PasteRefusal>(pasted).reason.empty());
}

// The rows cover missing digits, stray characters, misplaced signs, and groups that are not three
// digits long, such as the 23 in "1,23,456". 1e400 and the 400 nines are well formed but exceed
// the largest double, about 1.8e308.
INSTANTIATE_TEST_SUITE_P(
    Table, PastedNumberRefused,
    testing::Values(Refused{"Empty", ""}, Refused{"BlanksOnly", "  \n"}, Refused{"MinusAlone", "-"},
                    Refused{"PointAlone", "."}, Refused{"Letters", "12abc"}, Refused{"LetterFirst", "x5"},
                    Refused{"PlusSign", "+5"},
                    Refused{"MinusInside", "5-3"}, Refused{"TwoMinuses", "--5"},
                    Refused{"TrailingMinus", "5-"}, Refused{"Expression", "2*3"},
                    Refused{"TwoDecimalPointsAfterThousands", "1,234.5.6"},
                    Refused{"BadGroupWithCommas", "1,23,456"}, Refused{"BadGroupWithDots", "1.2.3"},
                    Refused{"FirstGroupTooLong", "1234,567,890"},
                    Refused{"LaterGroupTooLong", "1,234,5678"},
                    Refused{"ExponentWithoutDigits", "1e"}, Refused{"ExponentSignAlone", "1E+"},
                    Refused{"ExponentWithoutMantissa", "e5"}, Refused{"TwoExponents", "1e5e5"},
                    Refused{"FractionalExponent", "1e5.5"}, Refused{"PlusInsideMantissa", "1+2e3"},
                    Refused{"ExponentBeyondTheRange", "1e400"},
                    Refused{"DigitsBeyondTheRange", std::string(400, '9')},
                    Refused{"ThousandsAfterDecimal", "1.5,000,000"},
                    Refused{"ApostropheWithOtherThousands", "1'234,567.5"},
                    Refused{"BadApostropheGroup", "12'34"}, Refused{"ApostropheInFraction", "1.2'345"},
                    Refused{"UnicodeMinus", "\xE2\x88\x92" "5"}, Refused{"Word", "five"}),
    [](const testing::TestParamInfo<Refused>& row) {
      std::string name = row.param.name;
      for (char& c : name) {
        // The cast matters: std::isalnum is undefined for negative values, which a plain char can
        // hold.
        if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
      }
      return name;
    });

// Typing a pasted number's keys, or entering its operand, on a calculator.
void paste(Calculator& calculator, std::string_view text) {
  const PastedNumber pasted = readPastedNumber(text);
  if (const auto* typed = std::get_if<PastedKeys>(&pasted)) {
    for (KeypadCommand c : typed->keys) calculator.dispatchCommand(c);
  } else if (const auto* operand = std::get_if<PastedOperand>(&pasted)) {
    // The keypad has no exponent key, so such a number cannot be typed and enters as one whole
    // text.
    calculator.enterOperandText(operand->text);
  } else {
    // Records a failure without ending the test; the calculator is left as it was and the caller's
    // later checks still run.
    ADD_FAILURE() << "refused: " << text;
  }
}

TEST(PastedNumber, TypedIntoTheCalculatorGivesTheNumberAsShown) {
  // Through the real keypad: "-12,5" gives the same display as typing 12.5
  // and then the sign key, and a pasted second operand chains as typed.
  Calculator typed;
  typed.init();
  for (KeypadCommand c : parseKeys("12.5 -/+")) typed.dispatchCommand(c);
  Calculator pasted;
  pasted.init();
  paste(pasted, "-12,5");
  EXPECT_EQ(pasted.displays().tResult, typed.displays().tResult);
  // The literal catches a fault that typing and pasting share, which the comparison above would
  // let through.
  EXPECT_EQ(pasted.displays().tResult, "-12.5");
  pasted.dispatchCommand(KeypadCommand::Plus);
  paste(pasted, "1 000");
  pasted.dispatchCommand(KeypadCommand::Equals);
  // -12.5 + 1000 = 987.5; the blank in "1 000" separates thousands.
  EXPECT_EQ(pasted.displays().tResult, "987.5");
}

struct Exponent {
  const char* name;
  const char* pasted;
  const char* operand;  // the text the calculator writes for the value
};

class PastedExponent : public testing::TestWithParam<Exponent> {};

TEST_P(PastedExponent, EntersTheValueAsTheCalculatorWritesIt) {
  const PastedNumber pasted = readPastedNumber(GetParam().pasted);
  ASSERT_TRUE(std::holds_alternative<PastedOperand>(pasted)) << GetParam().pasted;
  EXPECT_EQ(std::get<PastedOperand>(pasted).text, GetParam().operand);
}

// The expected text is written from the value, not copied from the paste: "1.5e-3" becomes 0.0015.
// Too small is not refused as too large is: 1e-400 lies below the smallest double and gives 0.
INSTANTIATE_TEST_SUITE_P(
    Table, PastedExponent,
    testing::Values(Exponent{"OwnLargeResult", "1.07150860718627E+301", "1.07150860718627E+301"},
                    Exponent{"OwnSmallResult", "1E-05", "1E-05"}, Exponent{"Lowercase", "1e5", "100000"},
                    Exponent{"NegativeExponent", "1.5e-3", "0.0015"},
                    Exponent{"NegativeNumber", "-2.5E+300", "-2.5E+300"},
                    Exponent{"CommaMantissa", "1,5e3", "1500"}, Exponent{"BlanksAround", " 9.999999E+23\n", "9.999999E+23"},
                    Exponent{"Underflow", "1e-400", "0"}),
    [](const testing::TestParamInfo<Exponent>& row) { return std::string(row.param.name); });

// Covers both routes through paste: plain decimals are typed key by key, exponent forms are
// entered whole.
TEST(PastedNumber, EveryTextTheCalculatorWritesPastesBackToItsValue) {
  const double values[] = {0, 5, -12, 0.5, 1.0 / 3, 123456789012345, 1e15, -1e-5, 2.5e300,
                           std::numeric_limits<double>::max(), std::numeric_limits<double>::denorm_min(),
                           std::pow(2.0, 1000), 9.999999e23, -0.0001};
  for (double v : values) {
    const std::string written = numberToText(v);
    // A new calculator for each value, so no operand or pending operator carries over from the
    // last one.
    Calculator calculator;
    calculator.init();
    paste(calculator, written);
    // Compared with the written text, not with v: writing keeps 15 significant digits, so 1.0 / 3
    // does not come back bit for bit.
    EXPECT_EQ(calculator.displays().tResult, written) << written;
    EXPECT_EQ(textToNumber(calculator.displays().tResult), textToNumber(written)) << written;
  }
}

TEST(PastedNumber, AnExponentFormReplacesTheOperandAndItsSignCarriesOn) {
  Calculator calculator;
  calculator.init();
  for (KeypadCommand c : parseKeys("7 *")) calculator.dispatchCommand(c);
  paste(calculator, "-1e3");
  // With "7 *" pending, the paste lands in the second operand, which tval1 shows.
  EXPECT_EQ(calculator.displays().tval1, "-1000");
  calculator.dispatchCommand(KeypadCommand::Digit5);
  // The digit is appended to the entered text, so the operand stays open for typing and keeps its
  // sign.
  EXPECT_EQ(calculator.displays().tResult, "-10005");
  calculator.dispatchCommand(KeypadCommand::Equals);
  // 7 * -10005 = -70035.
  EXPECT_EQ(calculator.displays().tResult, "-70035");
}

TEST(PastedNumber, ATextLongerThanTheDisplayHoldsIsRefusedUnread) {
  // One byte over the limit, the shortest text that must be refused for its length.
  const std::string digits(kMaxPastedTextBytes + 1, '1');
  const PastedNumber pasted = readPastedNumber(digits);
  ASSERT_TRUE(std::holds_alternative<PasteRefusal>(pasted));
  // The wording is checked because this many ones also exceeds the double range; a refusal alone
  // would not show that the length check caused it.
  EXPECT_NE(std::get<PasteRefusal>(pasted).reason.find("longer than the display holds"), std::string::npos);
  // The longest integer in the double range, grouped, still pastes.
  std::string grouped = "100";
  // "100" and 102 groups of zeros make 1e308: 309 digits, 411 bytes with the commas. The length
  // limit must therefore not drop below 411.
  for (int group = 0; group < 102; ++group) grouped += ",000";
  EXPECT_TRUE(std::holds_alternative<PastedKeys>(readPastedNumber(grouped)));
}

}  // namespace
