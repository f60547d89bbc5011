// getResult, getRealVal, getop and init called directly.

#include "calculator/Calculator.h"
#include "core/OrvimError.h"
#include "tests/calculator/KeySequence.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>
#include <string>

using namespace orvim;
using orvim::test::pressKeys;

namespace {

// Checks the fields one by one against a newly constructed state, so the defaults of
// CalculatorState define what a reset means. A field added there needs a line here, or a reset
// that misses it goes unnoticed.
void expectInitial(const CalculatorState& s) {
  const CalculatorState initial;
  EXPECT_EQ(s.firstOperand, initial.firstOperand);
  EXPECT_EQ(s.secondOperand, initial.secondOperand);
  EXPECT_EQ(s.editingSecond, initial.editingSecond);
  EXPECT_EQ(s.secondEntered, initial.secondEntered);
  EXPECT_EQ(s.pendingOp, initial.pendingOp);
  EXPECT_EQ(s.resultShown, initial.resultShown);
  EXPECT_EQ(s.signPositive, initial.signPositive);
}

// A calculator in the middle of something: "7 + 2 -/+" leaves operands "7" and
// "-2", "+" pending, a digit entered and the sign negative.
Calculator busyCalculator() {
  Calculator calculator;
  calculator.init();
  // Leaves a state that differs from the initial one, so a reset that does not happen, or one that
  // should not, can be seen.
  pressKeys(calculator, "7 + 2 -/+");
  return calculator;
}

struct ResultCase {
  // Turned into the test's name by resultName. GoogleTest needs the names within a suite to be
  // unique, so two rules must not reduce to the same name.
  std::string rule;
  std::string l;
  // Operator code as getResult takes it: 10 adds, 11 subtracts, 12 multiplies, 13 divides and 16
  // raises to a power. Other values, such as 0 or 14, count as failures.
  std::int16_t o;
  std::string r;
  std::string result;
};

void PrintTo(const ResultCase& c, std::ostream* os) {
  *os << "\"" << c.l << "\" " << c.o << " \"" << c.r << "\"";
}

std::string resultName(const testing::TestParamInfo<ResultCase>& info) {
  return orvim::test::testNameFromRule(info.param.rule);
}

class GetResult : public testing::TestWithParam<ResultCase> {};

// The operands and operator come from the arguments alone. With "2", 16, "10" the result is 1024,
// while the pending "+" (10) and the operand "-2" of the busy calculator stay as they were.
TEST_P(GetResult, ComputesAndKeepsTheState) {
  const ResultCase& c = GetParam();
  Calculator calculator = busyCalculator();
  EXPECT_EQ(calculator.getResult(c.l, c.o, c.r), c.result);
  EXPECT_EQ(calculator.state().pendingOp, 10);
  EXPECT_EQ(calculator.state().secondOperand, "-2");
}

// Results show at most 15 significant digits, which is why 0.1 plus 0.2 gives 0.3, though the
// double sum is 0.30000000000000004. The largest double rounded to 15 digits would end in 232 and
// lie past the double range, so the text ending in 231 is the one that can be read back.
INSTANTIATE_TEST_SUITE_P(HappyPaths, GetResult, testing::Values(
    ResultCase{"12 plus 3", "12", 10, "3", "15"},
    ResultCase{"2 minus 5", "2", 11, "5", "-3"},
    ResultCase{"1.5 times -4", "1.5", 12, "-4", "-6"},
    ResultCase{"1 over 3 has fifteen 3s", "1", 13, "3", "0.333333333333333"},
    ResultCase{"2 ^ 10 is 1024", "2", 16, "10", "1024"},
    ResultCase{"2 ^ -1 is 0.5", "2", 16, "-1", "0.5"},
    ResultCase{"0 ^ 0 is 1", "0", 16, "0", "1"},
    ResultCase{"-8 ^ 3 is -512", "-8", 16, "3", "-512"},
    ResultCase{"5. plus 0 is 5", "5.", 10, "0", "5"},
    ResultCase{"-.5 plus 0. is -0.5", "-.5", 10, "0.", "-0.5"},
    ResultCase{"0.1 plus 0.2 shows 0.3", "0.1", 10, "0.2", "0.3"},
    ResultCase{"exponent texts read: 1E+15 over 1E-05", "1E+15", 13, "1E-05", "1E+20"},
    ResultCase{"a cut exponent reads: 1E+1 times 2", "1E+1", 12, "2", "20"},
    ResultCase{"the largest double stays readable: 1.79769313486231E+308 plus 0",
               "1.79769313486231E+308", 10, "0", "1.79769313486231E+308"},
    ResultCase{"underflow is no failure: 1E-200 times 1E-200", "1E-200", 12, "1E-200", "0"},
    ResultCase{"-0 shows 0: -0. times 5", "-0.", 12, "5", "0"}),
    resultName);

class GetResultFailure : public testing::TestWithParam<ResultCase> {};

// The returned "0" alone does not prove a failure, since 1E-200 times 1E-200 also gives "0"
// without one. The reset state tells the two apart.
TEST_P(GetResultFailure, ReturnsZeroAfterAFullReset) {
  const ResultCase& c = GetParam();
  Calculator calculator = busyCalculator();
  EXPECT_EQ(calculator.getResult(c.l, c.o, c.r), "0");
  expectInitial(calculator.state());
}

// Three kinds of failure share one outcome: results that are undefined or too large, operand texts
// that are not complete numbers in range, and codes that name no operator. The test compares with
// a literal "0", so the last column is not read here.
INSTANTIATE_TEST_SUITE_P(Errors, GetResultFailure, testing::Values(
    ResultCase{"5 over 0", "5", 13, "0", "0"},
    ResultCase{"0 over 0", "0", 13, "0", "0"},
    ResultCase{"-5 over 0.", "-5", 13, "0.", "0"},
    ResultCase{"-8 ^ 0.5 has no real value", "-8", 16, ".5", "0"},
    ResultCase{"0 ^ -1", "0", 16, "-1", "0"},
    ResultCase{"10 ^ 400 overflows", "10", 16, "400", "0"},
    ResultCase{"1E+308 times 10 overflows", "1E+308", 12, "10", "0"},
    ResultCase{"-1E+308 minus 1E+308 overflows", "-1E+308", 11, "1E+308", "0"},
    ResultCase{"1E+300 over 1E-300 overflows", "1E+300", 13, "1E-300", "0"},
    ResultCase{"first operand -", "-", 10, "1", "0"},
    ResultCase{"second operand -.", "1", 10, "-.", "0"},
    ResultCase{"first operand 1E+", "1E+", 10, "1", "0"},
    ResultCase{"second operand 1E+15.", "1", 10, "1E+15.", "0"},
    ResultCase{"an operand past the double range", "1E+309", 11, "1", "0"},
    ResultCase{"no operator pending", "1", 0, "2", "0"},
    ResultCase{"= is no operator", "1", 14, "2", "0"},
    ResultCase{"a value outside the keypad", "1", 99, "2", "0"}),
    resultName);

struct SignCase {
  std::string s;
  bool signPositive;
  std::string result;
};

void PrintTo(const SignCase& c, std::ostream* os) {
  *os << "\"" << c.s << "\"" << (c.signPositive ? " positive" : " negative");
}

class GetRealVal : public testing::TestWithParam<SignCase> {};

// The sign wanted comes from the calculator's state, not from an argument, so the test sets that
// state first. The second call checks that the sign is forced and not toggled: "5" becomes "-5"
// and then stays "-5".
TEST_P(GetRealVal, ForcesTheSignOnce) {
  const SignCase& c = GetParam();
  Calculator calculator;
  calculator.init();
  if (!c.signPositive) calculator.dispatchCommand(KeypadCommand::ChangeSign);  // on "0": flag only
  // Stops the case if the key did not set the flag, as the texts below would then be checked
  // against the wrong sign.
  ASSERT_EQ(calculator.state().signPositive, c.signPositive);
  const std::string once = calculator.getRealVal(c.s);
  EXPECT_EQ(once, c.result) << c.s;
  EXPECT_EQ(calculator.getRealVal(once), once) << "applying it twice changes more";
}

// Texts worth zero come back unchanged whatever the sign, so "0." gains no minus and "-0." keeps
// its own. "1E-400" belongs with them because it is too small for a double and reads as 0.
INSTANTIATE_TEST_SUITE_P(Texts, GetRealVal, testing::Values(
    SignCase{"5", false, "-5"}, SignCase{"-5", false, "-5"}, SignCase{"0", false, "0"},
    SignCase{"0.", false, "0."}, SignCase{"0.0", false, "0.0"}, SignCase{".5", false, "-.5"},
    SignCase{"1E+15", false, "-1E+15"}, SignCase{"1E-05", false, "-1E-05"},
    SignCase{"-5", true, "5"}, SignCase{"5", true, "5"}, SignCase{"-0.", true, "-0."},
    SignCase{"-0", true, "-0"}, SignCase{"-.5", true, ".5"}, SignCase{"-1E+15", true, "1E+15"},
    SignCase{"1E-400", false, "1E-400"}));

TEST(GetRealValFailure, NonNumberTextsRaiseATypeMismatch) {
  Calculator calculator;
  calculator.init();
  // An exponent needs both a sign and digits, so "1E5" is refused although "1E+15" is a number.
  // The 309 nines are all digits but come to about 1E+309, past the double range.
  const std::string texts[] = {"-", "-.", ".", "", "1E", "1E+", "1E+15.", "1E5", "abc",
                               std::string(309, '9')};
  for (const std::string& s : texts) {
    try {
      (void)calculator.getRealVal(s);
      // Records the failure without leaving the loop, so the remaining texts are still tried.
      ADD_FAILURE() << "no failure for \"" << s << "\"";
    } catch (const OrvimError& e) {
      EXPECT_EQ(e.number(), static_cast<int>(ErrorNumber::TypeMismatch)) << s;
    }
  }
}

TEST(Getop, SymbolOfEachOperatorAndNoneAfterInit) {
  const struct {
    KeypadCommand command;
    const char* symbol;
  } operators[] = {{KeypadCommand::Plus, "+"}, {KeypadCommand::Minus, "-"},
                   {KeypadCommand::Times, "*"}, {KeypadCommand::Divide, "/"},
                   {KeypadCommand::Power, "^"}};
  for (const auto& op : operators) {
    // A new calculator for each operator, so no symbol can be left over from the one before.
    Calculator calculator;
    calculator.init();
    calculator.dispatchCommand(op.command);
    EXPECT_EQ(calculator.getop(), op.symbol);
    calculator.init();
    EXPECT_EQ(calculator.getop(), "");
  }
}

TEST(Init, ResetsEveryField) {
  Calculator calculator = busyCalculator();
  // Works on from the busy state, so init has to clear what a finished calculation and a newly
  // begun one leave behind.
  pressKeys(calculator, "3 =");  // resultShown
  pressKeys(calculator, "-/+ 4 + 5");
  calculator.init();
  expectInitial(calculator.state());
}

}  // namespace
