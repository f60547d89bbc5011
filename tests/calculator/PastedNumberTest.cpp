// A pasted text becomes the keys that type its number, or is refused whole.

#include "calculator/Calculator.h"
#include "calculator/PastedNumber.h"
#include "tests/calculator/KeySequence.h"

#include <gtest/gtest.h>

using namespace orvim;
using orvim::test::parseKeys;

namespace {

// Checks how pasted text is turned into keypad commands. One table lists texts with the keys they
// must become, compared through parseKeys, and another lists texts that must yield nothing at all.
// The last test presses such commands on a calculator beside one that is typed on by hand, so the
// conversion is also judged by the number shown.
struct Accepted {
  const char* name;
  const char* pasted;
  const char* keys;  // as parseKeys reads them
};

class PastedNumberAccepted : public testing::TestWithParam<Accepted> {};

TEST_P(PastedNumberAccepted, TypesTheNumbersKeys) {
  const Accepted& row = GetParam();
  const auto commands = keypadCommandsForPastedText(row.pasted);
  ASSERT_TRUE(commands.has_value()) << row.pasted;
  // Order counts in this comparison: "-42" must become 4, 2 and then the sign key.
  EXPECT_EQ(*commands, parseKeys(row.keys)) << row.pasted;
}

// A separator's role depends on its count and place. A single comma is decimal, so "3,25" is 3.25;
// one kind repeated marks thousands; with both kinds the last is decimal, so "1.234,5" is 1234.5.
// Some literals are split because a hex escape would otherwise swallow the digits after it.
INSTANTIATE_TEST_SUITE_P(
    Table, PastedNumberAccepted,
    testing::Values(Accepted{"Digits", "1234", "1234"}, Accepted{"DecimalPoint", "12.5", "12.5"},
                    Accepted{"CommaAsDecimalPoint", "3,25", "3.25"},
                    Accepted{"LeadingPoint", ".5", ".5"}, Accepted{"TrailingPoint", "7.", "7."},
                    Accepted{"MinusBecomesSignKeyAfterTheDigits", "-42", "42 -/+"},
                    Accepted{"NegativeDecimalWithComma", "-0,5", "0.5 -/+"},
                    Accepted{"BlanksAroundAndInside", "  1 234\n", "1234"},
                    Accepted{"TabsAndLineEnds", "\t9\r\n", "9"},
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
  const char* pasted;
};

class PastedNumberRefused : public testing::TestWithParam<Refused> {};

TEST_P(PastedNumberRefused, IsRefusedWhole) {
  EXPECT_FALSE(keypadCommandsForPastedText(GetParam().pasted).has_value()) << GetParam().pasted;
}

// One bad mark refuses the whole text. After the first group, thousands groups need exactly three
// digits, so "1,23,456" fails, and the first holds at most three, so "1234,567,890" fails. An
// exponent is refused here even though the calculator writes one itself, as in 1E+15.
INSTANTIATE_TEST_SUITE_P(
    Table, PastedNumberRefused,
    testing::Values(Refused{"Empty", ""}, Refused{"BlanksOnly", "  \n"}, Refused{"MinusAlone", "-"},
                    Refused{"PointAlone", "."}, Refused{"Letters", "12abc"}, Refused{"LetterFirst", "x5"},
                    Refused{"Exponent", "1E5"}, Refused{"PlusSign", "+5"},
                    Refused{"MinusInside", "5-3"}, Refused{"TwoMinuses", "--5"},
                    Refused{"TrailingMinus", "5-"}, Refused{"Expression", "2*3"},
                    Refused{"TwoDecimalPointsAfterThousands", "1,234.5.6"},
                    Refused{"BadGroupWithCommas", "1,23,456"}, Refused{"BadGroupWithDots", "1.2.3"},
                    Refused{"FirstGroupTooLong", "1234,567,890"},
                    Refused{"ThousandsAfterDecimal", "1.5,000,000"},
                    Refused{"ApostropheWithOtherThousands", "1'234,567.5"},
                    Refused{"BadApostropheGroup", "12'34"}, Refused{"ApostropheInFraction", "1.2'345"},
                    Refused{"UnicodeMinus", "\xE2\x88\x92" "5"}, Refused{"Word", "five"}),
    [](const testing::TestParamInfo<Refused>& row) {
      std::string name = row.param.name;
      for (char& c : name) {
        // isalnum is undefined for negative values other than EOF, which a plain char can hold,
        // hence the cast.
        if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
      }
      return name;
    });

TEST(PastedNumber, TypedIntoTheCalculatorGivesTheNumberAsShown) {
  // Through the real keypad: "-12,5" gives the same display as typing 12.5
  // and then the sign key, and a pasted second operand chains as typed.
  Calculator typed;
  typed.init();
  for (KeypadCommand c : parseKeys("12.5 -/+")) typed.dispatchCommand(c);
  Calculator pasted;
  pasted.init();
  const auto negative = keypadCommandsForPastedText("-12,5");
  ASSERT_TRUE(negative.has_value());
  for (KeypadCommand c : *negative) pasted.dispatchCommand(c);
  EXPECT_EQ(pasted.displays().tResult, typed.displays().tResult);
  // The fixed text catches both calculators being wrong in the same way.
  EXPECT_EQ(pasted.displays().tResult, "-12.5");
  // The + also sets the sign back, so 1000 goes in positive and the sum is -12.5 + 1000 = 987.5.
  pasted.dispatchCommand(KeypadCommand::Plus);
  const auto thousand = keypadCommandsForPastedText("1 000");
  ASSERT_TRUE(thousand.has_value());
  for (KeypadCommand c : *thousand) pasted.dispatchCommand(c);
  pasted.dispatchCommand(KeypadCommand::Equals);
  EXPECT_EQ(pasted.displays().tResult, "987.5");
}

}  // namespace
