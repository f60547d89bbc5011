// Key sequences on a fresh calculator and the four displays they leave.

#include "calculator/Calculator.h"
#include "tests/calculator/KeySequence.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>
#include <random>
#include <string>
#include <vector>

using namespace orvim;
using orvim::test::pressKeys;

namespace {

// One row of the tables: keys to press on a fresh calculator and the texts expected afterwards. A
// row reaches LeavesTheFourDisplays through GetParam(), while its rule only feeds the test name.
struct KeyCase {
  std::string rule;  // the rule, as keystrokes
  // Digit runs such as 12 stand for one press per digit, and "-/+", "del" and "AC" for one key
  // each. Concatenated rows therefore need a space before each added key.
  std::string keys;
  // tResult is the main display. It can differ from both operands: after "12 + 3 =" it shows 15
  // while tval0 and tval1 are back at "0".
  std::string tResult;
  std::string tval0;
  std::string tval1;
  std::string toper;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// KeyCase. Without it a failing row would be printed as raw bytes.
void PrintTo(const KeyCase& c, std::ostream* os) { *os << "\"" << c.keys << "\""; }

// GoogleTest accepts only unique names within an instantiation, so two rows of one table need
// rules that still differ once turned into names.
std::string caseName(const testing::TestParamInfo<KeyCase>& info) {
  return orvim::test::testNameFromRule(info.param.rule);
}

class KeySequence : public testing::TestWithParam<KeyCase> {};

// Each row gets its own calculator, so no row depends on another. EXPECT rather than ASSERT lets
// one run report all the displays that differ, and the keys are appended because the four checks
// look alike.
TEST_P(KeySequence, LeavesTheFourDisplays) {
  const KeyCase& c = GetParam();
  Calculator calculator;
  calculator.init();
  pressKeys(calculator, c.keys);
  const DisplayTexts& d = calculator.displays();
  EXPECT_EQ(d.tResult, c.tResult) << c.keys;
  EXPECT_EQ(d.tval0, c.tval0) << c.keys;
  EXPECT_EQ(d.tval1, c.tval1) << c.keys;
  EXPECT_EQ(d.toper, c.toper) << c.keys;
}

// 308 nines lie just below 1E308 and fit a double. One more nine gives nearly 1E309, past the
// limit of about 1.797E308, so the same text serves for product overflow and for a refused digit.
// The parentheses matter: braces would pick the initializer-list constructor.
const std::string kNines308(308, '9');
// The product needs 16 digits, one more than the display's 15, hence the exponent form. It ends in
// "=", so keys appended by a row act on the text "1E+15".
const std::string k1E15 = "1000000 * 1000000000 =";  // shows "1E+15"
// 1.7976931348623157 followed by 292 zeros: the largest double.
const std::string kLargest = "17976931348623157" + std::string(292, '0');

// After a computing "=" the rows expect the result on tResult alone. Operators work strictly from
// left to right: 10 - 2 * 3 / 4 goes 8, 24, 6. An operator computes only if a second operand was
// entered, otherwise it replaces the pending one: in "5 + . * 3 =" the point leaves "0.", "*"
// replaces "+", the 3 makes "0.3", and 5 * 0.3 is 1.5. "-/+" on 0 keeps the text but flips the
// sign for coming digits, so "-/+ 5 + 3 =" is -5 + 3.
INSTANTIATE_TEST_SUITE_P(HappyPaths, KeySequence, testing::Values(
    KeyCase{"at start 0 leaves 0", "0", "0", "0", "0", ""},
    KeyCase{"a lone 0 is replaced: 0 7 gives 7, 5 then gives 75", "0 7 5", "75", "75", "0", ""},
    KeyCase{"an operator shows the first operand: 12 +", "12 +", "12", "12", "0", "+"},
    KeyCase{"digits after an operator go to the second operand: 12 + 3", "12 + 3", "3", "12", "3", "+"},
    KeyCase{"12 + 3 = shows 15 with both operands reset", "12 + 3 =", "15", "0", "0", ""},
    KeyCase{"no precedence: 2 + 3 * 4 = gives 20", "2 + 3 * 4 =", "20", "0", "0", ""},
    KeyCase{"chaining: 2 + 3 * shows 5", "2 + 3 *", "5", "5", "0", "*"},
    KeyCase{"left to right: 10 - 2 * 3 / 4 = gives 6", "10 - 2 * 3 / 4 =", "6", "0", "0", ""},
    KeyCase{"a second operator replaces the first: 5 + * 3 = gives 15", "5 + * 3 =", "15", "0", "0", ""},
    KeyCase{"second operand still 0: 5 + = gives 5", "5 + =", "5", "0", "0", ""},
    KeyCase{"second operand still 0: 5 * = gives 0", "5 * =", "0", "0", "0", ""},
    KeyCase{"second operand still 0: 5 ^ = gives 1", "5 ^ =", "1", "0", "0", ""},
    KeyCase{"power: 2 ^ 10 = gives 1024", "2 ^ 10 =", "1024", "0", "0", ""},
    KeyCase{"15 digits: 1 / 3 = gives 0.333333333333333", "1 / 3 =", "0.333333333333333", "0", "0", ""},
    KeyCase{"15 digits rounded: 2 / 3 = gives 0.666666666666667", "2 / 3 =", "0.666666666666667", "0", "0", ""},
    KeyCase{"exponent form: 1000000 * 1000000000 = gives 1E+15", k1E15, "1E+15", "0", "0", ""},
    KeyCase{"small exponent form: 0.0001 * 0.1 = gives 1E-05", "0.0001 * 0.1 =", "1E-05", "0", "0", ""},
    KeyCase{"a digit after = starts anew: 2 + 3 = 7", "2 + 3 = 7", "7", "7", "0", ""},
    KeyCase{"the new operand then chains: 2 + 3 = 7 + 1 =", "2 + 3 = 7 + 1 =", "8", "0", "0", ""},
    KeyCase{"an operator after = takes the result: 2 + 3 = +", "2 + 3 = +", "5", "5", "0", "+"},
    KeyCase{"% after = takes the result: 50 + 50 = % gives 1", "50 + 50 = %", "1", "1", "0", ""},
    KeyCase{"del after = takes the result: 10 + 2 = del gives 1", "10 + 2 = del", "1", "1", "0", ""},
    KeyCase{". after = takes the result: 2 + 3 = . gives 5.", "2 + 3 = .", "5.", "5.", "0", ""},
    KeyCase{"0 . gives 0. and 5 then gives 0.5", "0 . 5", "0.5", "0.5", "0", ""},
    KeyCase{"a second point changes nothing: 1 . . 5", "1 . . 5", "1.5", "1.5", "0", ""},
    KeyCase{"a point in the second operand: 2 + 1.5 . leaves 1.5 on display", "2 + 1.5 .", "1.5", "2", "1.5", "+"},
    KeyCase{". on a pointed operand leaves the main display alone: 5 + . * .", "5 + . * .", "5", "5", "0.", "*"},
    KeyCase{"del on one character gives 0: 7 del", "7 del", "0", "0", "0", ""},
    KeyCase{"del takes the last character: 123 del", "123 del", "12", "12", "0", ""},
    KeyCase{"del on -5 gives -: 5 -/+ del", "5 -/+ del", "-", "-", "0", ""},
    KeyCase{"-/+ on 0 leaves 0: -/+", "-/+", "0", "0", "0", ""},
    KeyCase{"after -/+ on 0 digits come out negative: -/+ 5 2 gives -52", "-/+ 5 2", "-52", "-52", "0", ""},
    KeyCase{"-/+ twice gives the sign back: 5 -/+ -/+", "5 -/+ -/+", "5", "5", "0", ""},
    KeyCase{"-/+ on the second operand: 8 - 3 -/+ = gives 11", "8 - 3 -/+ =", "11", "0", "0", ""},
    KeyCase{"a negative result keeps its sign on the first -/+: 2 - 5 = -/+", "2 - 5 = -/+", "-3", "-3", "0", ""},
    KeyCase{"the second -/+ on a negative result makes it positive: 2 - 5 = -/+ -/+", "2 - 5 = -/+ -/+", "3", "3", "0", ""},
    KeyCase{"-/+ on a positive result negates it: 2 + 3 = -/+", "2 + 3 = -/+", "-5", "-5", "0", ""},
    KeyCase{"every operator sets the sign back: -/+ 5 + 3 = gives -2", "-/+ 5 + 3 =", "-2", "0", "0", ""},
    KeyCase{"a second = keeps the result on display: 2 + 3 = =", "2 + 3 = =", "5", "0", "0", ""},
    KeyCase{"after a second = an operator works on 0: 2 + 3 = = +", "2 + 3 = = +", "0", "0", "0", "+"},
    KeyCase{"= without operator then two operators: 5 = * * shows 0", "5 = * *", "0", "0", "0", "*"},
    KeyCase{"two operators without =: 5 * * shows 5", "5 * *", "5", "5", "0", "*"},
    KeyCase{"= without operator keeps the number for an operator: 5 = * shows 5", "5 = *", "5", "5", "0", "*"},
    KeyCase{"= without operator, then a calculation: 5 = + 3 = gives 8", "5 = + 3 =", "8", "0", "0", ""},
    KeyCase{"a point survives a change of operator: 5 + . * 3 = gives 1.5", "5 + . * 3 =", "1.5", "0", "0", ""},
    KeyCase{"% acts on the edited operand alone: 200 + 10 % = gives 200.1", "200 + 10 % =", "200.1", "0", "0", ""},
    KeyCase{"% on the first operand: 50 %", "50 %", "0.5", "0.5", "0", ""},
    KeyCase{"% on a negative result: 2 - 5 = %", "2 - 5 = %", "-0.03", "-0.03", "0", ""},
    KeyCase{"5. + 0 = gives 5", "5. + 0 =", "5", "0", "0", ""},
    KeyCase{"AC clears everything: 12 + 3 AC", "12 + 3 AC", "0", "0", "0", ""},
    KeyCase{"power of a negative base, integral exponent: 2 -/+ ^ 3 = gives -8", "2 -/+ ^ 3 =", "-8", "0", "0", ""},
    KeyCase{"0 ^ 0 = gives 1", "0 ^ 0 =", "1", "0", "0", ""}),
    caseName);

// A failed "=" shows "0", just like a true zero, so these rows cannot tell why it failed;
// FailureReason checks that. When an operator triggers the failure it still becomes pending, and 5
// / 0 * 3 goes on as 0 * 3. Operands can also fail by being no number: "3 -/+ del" goes 3, -3,
// "-".
INSTANTIATE_TEST_SUITE_P(Failures, KeySequence, testing::Values(
    KeyCase{"division by zero: 5 / 0 = shows 0", "5 / 0 =", "0", "0", "0", ""},
    KeyCase{"0 / 0 = shows 0", "0 / 0 =", "0", "0", "0", ""},
    KeyCase{"failure through an operator: 5 / 0 + leaves 0 with + pending", "5 / 0 +", "0", "0", "0", "+"},
    KeyCase{"the chain goes on from 0 after a failure: 5 / 0 * 3 = gives 0", "5 / 0 * 3 =", "0", "0", "0", ""},
    KeyCase{"the calculator carries on after a failure: 5 / 0 = 2 + 3 =", "5 / 0 = 2 + 3 =", "5", "0", "0", ""},
    KeyCase{"no real power: 8 -/+ ^ .5 = shows 0", "8 -/+ ^ .5 =", "0", "0", "0", ""},
    KeyCase{"zero to a negative power: 0 ^ 1 -/+ = shows 0", "0 ^ 1 -/+ =", "0", "0", "0", ""},
    KeyCase{"power overflow: 10 ^ 400 = shows 0", "10 ^ 400 =", "0", "0", "0", ""},
    KeyCase{"product overflow: 308 nines * 10 = shows 0", kNines308 + " * 10 =", "0", "0", "0", ""},
    KeyCase{"sum overflow: largest + largest = shows 0", kLargest + " + " + kLargest + " =", "0", "0", "0", ""},
    KeyCase{"second operand -: 5 + 3 -/+ del = shows 0", "5 + 3 -/+ del =", "0", "0", "0", ""},
    KeyCase{"first operand -.: 5 -/+ del . + 2 = shows 0", "5 -/+ del . + 2 =", "0", "0", "0", ""},
    KeyCase{"first operand - fails the chain: 5 -/+ del + 2 * leaves 0 with * pending", "5 -/+ del + 2 *", "0", "0", "0", "*"}),
    caseName);

// Texts that are no number: how the digit, "-/+" and "%" keys treat them.
INSTANTIATE_TEST_SUITE_P(NonNumberTexts, KeySequence, testing::Values(
    KeyCase{"a digit after - makes a number: 5 -/+ del 7 gives -7", "5 -/+ del 7", "-7", "-7", "0", ""},
    KeyCase{"-/+ on - keeps the text: 5 -/+ del -/+", "5 -/+ del -/+", "-", "-", "0", ""},
    KeyCase{"the next digit takes the flipped sign: 5 -/+ del -/+ 7 gives 7", "5 -/+ del -/+ 7", "7", "7", "0", ""},
    KeyCase{"-/+ on -. keeps the text: 5 -/+ del . -/+", "5 -/+ del . -/+", "-.", "-.", "0", ""},
    KeyCase{". on - gives -. and 5 then -.5: 5 -/+ del . 5", "5 -/+ del . 5", "-.5", "-.5", "0", ""},
    KeyCase{"% on - resets: 5 -/+ del %", "5 -/+ del %", "0", "0", "0", ""},
    KeyCase{"% on a second operand - resets everything: 2 + 5 -/+ del %", "2 + 5 -/+ del %", "0", "0", "0", ""},
    KeyCase{"a digit past the double range is refused: 310 nines keep 308", kNines308 + "99", kNines308, kNines308, "0", ""},
    KeyCase{"a cut exponent still reads: 1E+15 del + 5 = gives 15", k1E15 + " del + 5 =", "15", "0", "0", ""},
    KeyCase{"a digit after 1E+ completes the exponent: 1E+15 del del 2 + 1 = gives 101", k1E15 + " del del 2 + 1 =", "101", "0", "0", ""},
    KeyCase{"a digit after 1E is refused: 1E+15 del del del 5", k1E15 + " del del del 5", "1E", "1E", "0", ""},
    KeyCase{"-/+ on 1E keeps the text: 1E+15 del del del -/+", k1E15 + " del del del -/+", "1E", "1E", "0", ""},
    KeyCase{"% on 1E+ resets: 1E+15 del del %", k1E15 + " del del %", "0", "0", "0", ""},
    KeyCase{". after an exponent gives 1E+15.: 1E+15 .", k1E15 + " .", "1E+15.", "1E+15.", "0", ""},
    KeyCase{"a digit after 1E+15. is refused: 1E+15 . 5", k1E15 + " . 5", "1E+15.", "1E+15.", "0", ""},
    KeyCase{"calculating with 1E+15. fails: 1E+15 . + 2 = shows 0", k1E15 + " . + 2 =", "0", "0", "0", ""},
    KeyCase{"-/+ on a result in exponent form: 1E+15 -/+", k1E15 + " -/+", "-1E+15", "-1E+15", "0", ""},
    KeyCase{"an exponent result grows by digits: 1E+15 del 2", k1E15 + " del 2", "1E+12", "1E+12", "0", ""}),
    caseName);

// The second "+ 0 =" reads back the text shown by the first, which proves that the shown number
// can be used again. 0.0001 ^ 80 is 1E-320, where doubles are about 4.94E-324 apart; the nearest
// one prints as 9.99988867182683E-321. The product of -0.1 and 0 is a negative zero in floating
// point, yet must show without a sign.
INSTANTIATE_TEST_SUITE_P(Regressions, KeySequence, testing::Values(
    // Rounding DBL_MAX to 15 digits gives 1.79769313486232E+308, past the
    // double range: that text would fail the next calculation.
    KeyCase{"the largest double stays readable: largest + 0 = + 0 =", kLargest + " + 0 = + 0 =",
            "1.79769313486231E+308", "0", "0", ""},
    KeyCase{"the largest double negated: largest -/+ + 0 =", kLargest + " -/+ + 0 =",
            "-1.79769313486231E+308", "0", "0", ""},
    KeyCase{"negative zero shows 0: 0.1 -/+ * 0 =", "0.1 -/+ * 0 =", "0", "0", "0", ""},
    KeyCase{"-0. keeps its sign under -/+: 5 -/+ del 0 . -/+", "5 -/+ del 0 . -/+", "-0.", "-0.", "0", ""},
    // A result that underflows into the subnormals is no failure.
    KeyCase{"a subnormal result is shown: 0.0001 ^ 80 =", "0.0001 ^ 80 =", "9.99988867182683E-321", "0", "0", ""},
    KeyCase{"a subnormal result chains: 0.0001 ^ 80 * 1 =", "0.0001 ^ 80 * 1 =", "9.99988867182683E-321", "0", "0", ""}),
    caseName);

// The division fails, yet resultShown is set as after a success, so the "0" counts as a result.
// The leading "-/+" makes the operand -5, which lets the last check prove that the sign does not
// stay flipped.
TEST(DispatchState, ComputingEqualsLeavesTheResultShownAndAResetState) {
  Calculator calculator;
  calculator.init();
  pressKeys(calculator, "-/+ 5 / 0 =");
  const CalculatorState& s = calculator.state();
  EXPECT_EQ(s.firstOperand, "0");
  EXPECT_EQ(s.secondOperand, "0");
  EXPECT_FALSE(s.editingSecond);
  EXPECT_FALSE(s.secondEntered);
  // 0 means that no operator is pending.
  EXPECT_EQ(s.pendingOp, 0);
  EXPECT_TRUE(s.resultShown);
  EXPECT_TRUE(s.signPositive);
}

// With no operator there is nothing to compute, so 5 stays the first operand and does not become a
// shown result. The secondEntered flag left behind explains the table row "5 = * *": the second
// "*" computes 5 * 0 instead of just replacing the first.
TEST(DispatchState, EqualsWithoutOperatorSetsOnlySecondEntered) {
  Calculator calculator;
  calculator.init();
  pressKeys(calculator, "5 =");
  EXPECT_TRUE(calculator.state().secondEntered);
  EXPECT_FALSE(calculator.state().resultShown);
  EXPECT_EQ(calculator.displays().tResult, "5");
}

// The second operand goes "0.", "0", then stays "0" under "-/+" and "%". Only a digit would count
// as entering it, so secondEntered stays false, and the flipped sign survives the "%".
TEST(DispatchState, EditingKeysLeaveTheFlagsOfTheSecondOperand) {
  Calculator calculator;
  calculator.init();
  pressKeys(calculator, "5 + . del -/+ %");
  EXPECT_TRUE(calculator.state().editingSecond);
  EXPECT_FALSE(calculator.state().secondEntered);
  EXPECT_FALSE(calculator.state().signPositive);
}

// The second operand is "-" when "%" tries to read it. Unlike a failed "=", this reset leaves
// resultShown false, and it drops the pending "+" and the 2 as well.
TEST(DispatchState, PercentOnANonNumberIsAFullReset) {
  Calculator calculator;
  calculator.init();
  pressKeys(calculator, "2 + 5 -/+ del %");
  const CalculatorState& s = calculator.state();
  EXPECT_EQ(s.firstOperand, "0");
  EXPECT_EQ(s.pendingOp, 0);
  EXPECT_FALSE(s.editingSecond);
  EXPECT_FALSE(s.resultShown);
  EXPECT_TRUE(s.signPositive);
}

// The first del takes the result 1E+15 over as first operand, which ends resultShown; three of
// them leave "1E". "-/+" then flips only the flag, and the refused 5 must neither change the text
// nor restore the sign.
TEST(DispatchState, ARefusedDigitChangesNothingElse) {
  Calculator calculator;
  calculator.init();
  pressKeys(calculator, "1000000 * 1000000000 = del del del -/+ 5");
  const CalculatorState& s = calculator.state();
  EXPECT_EQ(s.firstOperand, "1E");
  EXPECT_FALSE(s.signPositive);
  EXPECT_FALSE(s.resultShown);
  EXPECT_FALSE(s.editingSecond);
}

// Any key sequence leaves a consistent state, the three small displays showing
// it, and no exception escapes. Weighted towards the editing keys, which make
// the odd texts.
TEST(DispatchState, RandomKeySequencesKeepTheStateConsistent) {
  // The fixed seed repeats the same key sequences on each run with the same standard library. The
  // output of discrete_distribution may differ between libraries.
  std::mt19937 random(20261222);
  // The position of a weight is the numeric value of the command, so the order here must follow
  // KeypadCommand: 0 to 9 are the digits, 10 to 13 are + - * /, 14 is =, 15 is AC, 16 is ^, and 17
  // to 20 the editing keys. The weights add up to 74, so AC comes about once in 74 presses and
  // leaves long stretches between full resets.
  std::discrete_distribution<int> pick({
      4, 4, 4, 4, 4, 4, 4, 4, 4, 6,  // digits, 9 more often to reach large values
      2, 2, 3, 2,                      // + - * /
      3, 1, 3,                         // = AC ^
      3, 4, 5, 4});                    // % -/+ del .
  // The generator lives outside the loop, so the runs differ although each starts from a fresh
  // calculator. Together they make 100,000 presses, with the state checked after each one.
  for (int run = 0; run < 200; ++run) {
    Calculator calculator;
    calculator.init();
    for (int press = 0; press < 500; ++press) {
      const auto command = static_cast<KeypadCommand>(pick(random));
      // The ASSERT forms end the test at the first broken rule, before later presses can build on
      // a bad state.
      ASSERT_NO_THROW(calculator.dispatchCommand(command));
      const CalculatorState& s = calculator.state();
      const DisplayTexts& d = calculator.displays();
      // An operand falls back to "0" and never to an empty text, even when del removes its only
      // character.
      ASSERT_FALSE(s.firstOperand.empty());
      ASSERT_FALSE(s.secondOperand.empty());
      // The codes equal the command values of + - * / and ^. 14 and 15 are missing because = and
      // AC are never pending.
      const bool operatorPending = s.pendingOp == 10 || s.pendingOp == 11 || s.pendingOp == 12 ||
                                   s.pendingOp == 13 || s.pendingOp == 16;
      // The second operand is edited exactly while an operator is pending; either one without the
      // other is an inconsistent state.
      ASSERT_EQ(s.editingSecond, operatorPending) << "pendingOp " << s.pendingOp;
      ASSERT_TRUE(operatorPending || s.pendingOp == 0);
      // tResult is left out of these comparisons because it may show a result that neither operand
      // holds.
      ASSERT_EQ(d.tval0, s.firstOperand);
      ASSERT_EQ(d.tval1, s.secondOperand);
      ASSERT_EQ(d.toper, calculator.getop());
      // A shown result exists only on tResult until a key takes it over, so the first operand must
      // be "0" and no operator may be pending.
      if (s.resultShown) {
        ASSERT_EQ(s.firstOperand, "0");
        ASSERT_FALSE(s.editingSecond);
      }
      // This checks characters, not numbers: "1E+" and "-." pass, while "inf", "nan", a lower-case
      // exponent or a decimal comma would fail.
      for (const std::string* text : {&s.firstOperand, &s.secondOperand, &d.tResult}) {
        ASSERT_EQ(text->find_first_not_of("-0123456789.E+"), std::string::npos) << *text;
      }
    }
  }
}

}  // namespace

// A failing calculation still resets to "0", but says why until the next key.
struct FailureCase {
  std::string rule;
  std::string keys;
  // The keys must end on the press that fails, since a further key would clear the reason before
  // it is checked.
  CalculationFailure failure;
};

void PrintTo(const FailureCase& c, std::ostream* os) { *os << "\"" << c.keys << "\""; }

class FailureReason : public testing::TestWithParam<FailureCase> {};

// The displayed "0" alone would also fit a success, so the reason and its text are checked too. A
// plain digit is enough to clear both.
TEST_P(FailureReason, IsKeptUntilTheNextKey) {
  const FailureCase& c = GetParam();
  Calculator calculator;
  calculator.init();
  pressKeys(calculator, c.keys);
  EXPECT_EQ(calculator.displays().tResult, "0") << c.keys;
  EXPECT_EQ(calculator.lastFailure(), c.failure) << c.keys;
  EXPECT_FALSE(calculator.failureText().empty());
  calculator.dispatchCommand(KeypadCommand::Digit7);
  EXPECT_EQ(calculator.lastFailure(), CalculationFailure::None);
  EXPECT_EQ(calculator.failureText(), "");
}

// 0 ^ -1 counts as a division by zero, not as too large. 2 ^ 1024 is the first power of two past
// the double range. The last row fails on "%" itself, with no "=" involved. The lambda is needed
// because caseName accepts only KeyCase rows.
INSTANTIATE_TEST_SUITE_P(Failures, FailureReason, testing::Values(
    FailureCase{"1 / 0 = divides by zero", "1 / 0 =", CalculationFailure::DivisionByZero},
    FailureCase{"0 / 0 = divides by zero", "0 / 0 =", CalculationFailure::DivisionByZero},
    FailureCase{"5 / 0 + fails through the operator", "5 / 0 +", CalculationFailure::DivisionByZero},
    FailureCase{"0 ^ -1 is one over zero", "0 ^ 1 -/+ =", CalculationFailure::DivisionByZero},
    FailureCase{"2 ^ 1024 = is too large", "2 ^ 1 0 2 4 =", CalculationFailure::TooLarge},
    FailureCase{"-8 ^ 0.5 = has no real result", "8 -/+ ^ . 5 =", CalculationFailure::NoRealResult},
    FailureCase{"- % on a lone minus is no number", "5 -/+ del %", CalculationFailure::NotANumber}),
    [](const testing::TestParamInfo<FailureCase>& row) { return orvim::test::testNameFromRule(row.param.rule); });

// Only the division text is pinned word for word; the other texts may be reworded as long as they
// stay non-empty and distinct.
TEST(FailureReason, EachFailureHasItsOwnWordsAndSuccessHasNone) {
  Calculator calculator;
  calculator.init();
  pressKeys(calculator, "2 + 3 =");
  EXPECT_EQ(calculator.lastFailure(), CalculationFailure::None);
  EXPECT_EQ(calculator.failureText(), "");
  EXPECT_EQ(calculationFailureText(CalculationFailure::DivisionByZero), "Division by zero is undefined");
  std::vector<std::string> texts;
  // The reasons are listed by hand, so a new CalculationFailure value is checked only once it is
  // added here.
  for (CalculationFailure f : {CalculationFailure::DivisionByZero, CalculationFailure::TooLarge,
                               CalculationFailure::NoRealResult, CalculationFailure::NotANumber}) {
    const std::string text = calculationFailureText(f);
    EXPECT_FALSE(text.empty());
    // The text is counted among the earlier ones before it is stored; stored first, it would find
    // itself.
    EXPECT_EQ(std::count(texts.begin(), texts.end(), text), 0) << text;
    texts.push_back(text);
  }
}
