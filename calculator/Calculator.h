#pragma once
// The two-operand calculator behind the keypad: it owns the CalculatorState and
// the texts of the four displays, and carries out one KeypadCommand at a time
// through dispatchCommand, the one road for clicks, keyboard and voice. It does
// not draw, read widgets or map keys and words to commands; the window copies
// displays() into its controls after every command.
//
// Operands stay the texts typed. Calculations run strictly from left to right
// without precedence ("2 + 3 * 4 =" gives 20), and a failing calculation
// (division by zero, overflow, a power without a real value, an operand that is
// not a number) resets everything to "0". The reset is silent in the state, but
// the command that failed leaves its reason in failureText() for the window to
// show, so that a failure never passes for a result of 0.
//
// The editing keys can leave operand texts that are no number: "del" turns
// "-5" into "-" and "1E+15" into "1E+" or "1E", "." turns "1E+15" into
// "1E+15.". Such a text is handled per key:
// - a digit whose new text would not read as a number is refused: the operand
//   keeps its text ("1E+15." 5 stays "1E+15."; a 309th nine is not taken, so a
//   run of digits never leaves the double range). After "-", "-." or "1E+" the
//   digit makes a number and goes in as usual ("-" 7 gives "-7").
// - "-/+" flips the sign flag as always and leaves such a text as it is, the way
//   it leaves a zero ("-" stays "-"); the next digit takes the sign
//   ("-" -/+ 7 gives "7").
// - "%" is a calculation: on such a text it fails like "=" would, with a full
//   reset and "0" on the main display.
// - "del" and "." work on the characters alone and never fail.

#include "calculator/CalculatorState.h"
#include "calculator/DisplayTexts.h"
#include "calculator/KeypadCommand.h"

#include <cstdint>
#include <string>

namespace orvim {

// Why the last calculation failed.
enum class CalculationFailure {
  None,
  DivisionByZero,  // 5 / 0, 0 / 0, and 0 ^ -1 (one over zero)
  TooLarge,        // a result beyond the double range: 2 ^ 1024, 1E+308 * 10
  NoRealResult,    // a negative base to a fractional power: -8 ^ 0.5
  NotANumber,      // an operand text that is no number ("-", "1E+")
};

// The words the status line shows for a failure; empty for None.
std::string calculationFailureText(CalculationFailure failure);

class Calculator {
 public:
  // Every field of the state back to its initial value; the displays are left
  // to the caller ("AC" writes "0" to the main display, "=" its result).
  void init();

  // The symbol of pendingOp: "+", "-", "*", "/", "^"; empty for none.
  std::string getop() const;

  // s with the sign of signPositive forced on it: "5" -> "-5" when negative,
  // "-5" -> "5" when positive; a text whose value is zero is never changed
  // ("0.", "-0." stay). Reads signPositive only. A text that is no number
  // raises OrvimError(ErrorNumber::TypeMismatch).
  std::string getRealVal(const std::string& s) const;

  // l o r computed in double precision and written by numberToText. On any
  // failure (either text not a number, a result that is not finite, o not one
  // of the five operators) the state is reset by init and "0" is returned.
  std::string getResult(const std::string& l, std::int16_t o, const std::string& r);

  // Carries out one command and then rewrites the three small displays.
  void dispatchCommand(KeypadCommand command);

  // Enters a whole operand text that no keys can type (a pasted "1.5E+300"):
  // it replaces the operand being edited, as a number typed after a shown
  // result does, and its sign becomes the sign forced on the digits that
  // follow. text must read as a number (textToNumber); "0" otherwise.
  void enterOperandText(const std::string& text);

  // Why the last command (or the last direct getResult) failed; None when it
  // did not. Each dispatchCommand starts with None.
  CalculationFailure lastFailure() const { return m_lastFailure; }
  // The status line's words for lastFailure(), empty when nothing failed; the
  // one place the window, and assistive technology, read them from.
  std::string failureText() const { return calculationFailureText(m_lastFailure); }

  const CalculatorState& state() const { return m_state; }
  const DisplayTexts& displays() const { return m_displays; }

 private:
  void pressDigit(KeypadCommand digit);
  void pressOperator(KeypadCommand op);
  void pressEquals();
  void pressPercent();
  void pressChangeSign();
  void pressDelete();
  void pressPoint();

  // After "=", the operator, "%", "del" and "." keys carry on with the shown
  // result: it becomes firstOperand.
  void takeShownResult();
  // The operand the editing keys act on.
  std::string& target();

  CalculatorState m_state;
  DisplayTexts m_displays;
  CalculationFailure m_lastFailure = CalculationFailure::None;
};

}  // namespace orvim
