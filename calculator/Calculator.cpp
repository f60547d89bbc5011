#include "calculator/Calculator.h"

#include "calculator/NumberText.h"
#include "core/OrvimError.h"

#include <array>
#include <cmath>
#include <optional>

namespace orvim {

namespace {

// The five operators: the symbol the operator box shows and what they
// compute. Finiteness of the result is checked by the caller.
struct Operator {
  KeypadCommand command;
  const char* symbol;
  double (*apply)(double, double);
};
constexpr std::array<Operator, 5> kOperators{{
    {KeypadCommand::Plus, "+", [](double a, double b) { return a + b; }},
    {KeypadCommand::Minus, "-", [](double a, double b) { return a - b; }},
    {KeypadCommand::Times, "*", [](double a, double b) { return a * b; }},
    // x / 0 and 0 / 0 are not finite
    {KeypadCommand::Divide, "/", [](double a, double b) { return a / b; }},
    // pow(x, 0) is 1, pow(0, 0) too
    {KeypadCommand::Power, "^", [](double a, double b) { return std::pow(a, b); }},
}};

// The operator of a pendingOp value, or null when it is none.
const Operator* operatorOf(std::int16_t o) {
  for (const Operator& op : kOperators) {
    if (static_cast<std::int16_t>(op.command) == o) return &op;
  }
  return nullptr;
}

// What went wrong when a op b gave no finite result.
CalculationFailure failureOf(double a, KeypadCommand op, double b, double result) {
  if (op == KeypadCommand::Divide && b == 0) return CalculationFailure::DivisionByZero;
  if (op == KeypadCommand::Power && a == 0 && b < 0) return CalculationFailure::DivisionByZero;
  if (std::isnan(result)) return CalculationFailure::NoRealResult;
  return CalculationFailure::TooLarge;
}

}  // namespace

std::string calculationFailureText(CalculationFailure failure) {
  switch (failure) {
    case CalculationFailure::None: return {};
    case CalculationFailure::DivisionByZero: return "Division by zero is undefined";
    case CalculationFailure::TooLarge: return "The result is too large for the calculator";
    case CalculationFailure::NoRealResult: return "The power has no real result";
    case CalculationFailure::NotANumber: return "The operand is not a number";
  }
  return {};
}

void Calculator::init() { m_state = CalculatorState{}; }

std::string Calculator::getop() const {
  const Operator* op = operatorOf(m_state.pendingOp);
  return op != nullptr ? op->symbol : std::string();
}

std::string Calculator::getRealVal(const std::string& s) const {
  const std::optional<double> v = textToNumber(s);
  if (!v) throw OrvimError(ErrorNumber::TypeMismatch);
  if (*v == 0) return s;  // "0", "0." and "-0." keep whatever sign they show
  if (m_state.signPositive) return *v < 0 ? s.substr(1) : s;
  return *v > 0 ? "-" + s : s;
}

std::string Calculator::getResult(const std::string& l, std::int16_t o, const std::string& r) {
  const std::optional<double> a = textToNumber(l);
  const std::optional<double> b = textToNumber(r);
  const Operator* op = operatorOf(o);
  m_lastFailure = CalculationFailure::NotANumber;
  if (a && b && op != nullptr) {
    const double result = op->apply(*a, *b);
    if (std::isfinite(result)) {
      m_lastFailure = CalculationFailure::None;
      return numberToText(result);
    }
    m_lastFailure = failureOf(*a, op->command, *b, result);
  }
  init();
  return "0";
}

void Calculator::dispatchCommand(KeypadCommand command) {
  m_lastFailure = CalculationFailure::None;
  switch (command) {
    case KeypadCommand::Digit0:
    case KeypadCommand::Digit1:
    case KeypadCommand::Digit2:
    case KeypadCommand::Digit3:
    case KeypadCommand::Digit4:
    case KeypadCommand::Digit5:
    case KeypadCommand::Digit6:
    case KeypadCommand::Digit7:
    case KeypadCommand::Digit8:
    case KeypadCommand::Digit9:
      pressDigit(command);
      break;
    case KeypadCommand::Plus:
    case KeypadCommand::Minus:
    case KeypadCommand::Times:
    case KeypadCommand::Divide:
    case KeypadCommand::Power:
      pressOperator(command);
      break;
    case KeypadCommand::Equals:
      pressEquals();
      break;
    case KeypadCommand::AllClear:
      init();
      m_displays.tResult = "0";
      break;
    case KeypadCommand::Percent:
      pressPercent();
      break;
    case KeypadCommand::ChangeSign:
      pressChangeSign();
      break;
    case KeypadCommand::Delete:
      pressDelete();
      break;
    case KeypadCommand::Point:
      pressPoint();
      break;
  }
  m_displays.tval0 = m_state.firstOperand;
  m_displays.tval1 = m_state.secondOperand;
  m_displays.toper = getop();
}

// "0" 7 gives "7": a lone "0" is replaced, not extended. A shown result is
// dropped, not taken: firstOperand is already "0" after a computing "=".
void Calculator::pressDigit(KeypadCommand digit) {
  m_state.resultShown = false;
  std::string& operand = target();
  const char d = static_cast<char>('0' + static_cast<int>(digit));
  std::string typed = operand == "0" ? std::string(1, d) : operand + d;
  try {
    operand = getRealVal(typed);
  } catch (const OrvimError&) {
    // The digit would make the operand no number (past the double range, or
    // behind "1E+15."): it is refused and the operand keeps its text.
    m_displays.tResult = operand;
    return;
  }
  m_displays.tResult = operand;
  if (m_state.editingSecond) m_state.secondEntered = true;
}

void Calculator::enterOperandText(const std::string& text) {
  m_lastFailure = CalculationFailure::None;
  const std::optional<double> value = textToNumber(text);
  m_state.resultShown = false;
  m_state.signPositive = !(value && *value < 0);
  target() = value ? text : "0";
  m_displays.tResult = target();
  if (m_state.editingSecond) m_state.secondEntered = true;
  m_displays.tval0 = m_state.firstOperand;
  m_displays.tval1 = m_state.secondOperand;
  m_displays.toper = getop();
}

// "5 + * 3 =" gives 15: an operator before any digit of the second operand
// replaces the first. "2 + 3 *" shows 5: with a second operand entered, the
// pending calculation completes first, from left to right.
void Calculator::pressOperator(KeypadCommand op) {
  m_state.signPositive = true;
  takeShownResult();
  if (m_state.editingSecond && m_state.secondEntered) {
    // On failure getResult has reset the state and returned "0", which leaves
    // operands "0" with the new operator pending.
    m_state.firstOperand = getResult(m_state.firstOperand, m_state.pendingOp, m_state.secondOperand);
    m_state.secondEntered = false;
    m_state.secondOperand = "0";
  }
  m_state.editingSecond = true;
  m_state.pendingOp = static_cast<std::int16_t>(op);
  m_displays.tResult = m_state.firstOperand;
}

// "12 + 3 =" shows 15 with both operands reset. "=" without a pending operator
// changes only the flags: "5 = * *" completes 5 * 0, whereas "5 * *" shows 5.
void Calculator::pressEquals() {
  m_state.resultShown = false;
  m_state.secondEntered = true;
  if (m_state.editingSecond && m_state.pendingOp != 0) {
    m_displays.tResult = getResult(m_state.firstOperand, m_state.pendingOp, m_state.secondOperand);
    init();
    m_state.resultShown = true;
  }
}

// "200 + 10 % =" gives 200.1: the operand being edited alone is scaled.
void Calculator::pressPercent() {
  takeShownResult();
  std::string& operand = target();
  const std::optional<double> v = textToNumber(operand);
  if (!v) {
    // "-" %, "1E+" %: a calculation on no number fails like "=" would.
    m_lastFailure = CalculationFailure::NotANumber;
    init();
    m_displays.tResult = "0";
    return;
  }
  operand = numberToText(*v * 0.01);
  m_displays.tResult = operand;
}

// "-/+" on "0" shows "0" still, but the next digit comes out negative.
void Calculator::pressChangeSign() {
  m_state.signPositive = !m_state.signPositive;
  if (m_state.resultShown) {
    m_state.firstOperand = m_displays.tResult;
    m_state.resultShown = false;
  }
  std::string& operand = target();
  try {
    operand = getRealVal(operand);
  } catch (const OrvimError&) {
    // "-", "-." or "1E+" keep their text; the flipped flag signs the next digit.
  }
  m_displays.tResult = operand;
}

// "-5" del gives "-"; a one-character text gives "0".
void Calculator::pressDelete() {
  takeShownResult();
  std::string& operand = target();
  if (operand.size() == 1) {
    operand = "0";
  } else {
    operand.pop_back();
  }
  m_displays.tResult = operand;
}

// "0" . gives "0."; a text that holds a point already is left alone and the
// main display not written.
void Calculator::pressPoint() {
  takeShownResult();
  std::string& operand = target();
  if (operand.find('.') != std::string::npos) return;
  operand += '.';
  m_displays.tResult = operand;
}

void Calculator::takeShownResult() {
  if (!m_state.resultShown) return;
  m_state.firstOperand = m_displays.tResult;
  m_state.resultShown = false;
}

std::string& Calculator::target() {
  return m_state.editingSecond ? m_state.secondOperand : m_state.firstOperand;
}

}  // namespace orvim
