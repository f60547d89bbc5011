#pragma once
// The calculator's seven fields: the two operands as the texts typed and shown,
// the chosen operator and the flags that steer the keys. Plain data; the rules
// that change it live in Calculator.

#include <cstdint>
#include <string>

namespace orvim {

struct CalculatorState {
  // Takes the digits until an operator is chosen; after a chained calculation
  // it holds that result.
  std::string firstOperand = "0";
  // Takes the digits after an operator has been chosen.
  std::string secondOperand = "0";
  // An operator has been chosen: the editing keys act on secondOperand.
  bool editingSecond = false;
  // A digit (or "=") has come since the operator was chosen; the next operator
  // key completes the pending calculation first.
  bool secondEntered = false;
  // The KeypadCommand of the chosen operator (10, 11, 12, 13 or 16); 0 = none.
  std::int16_t pendingOp = 0;
  // The main display shows the result of the last "="; the operands are reset.
  bool resultShown = false;
  // The sign getRealVal forces on the operand being edited.
  bool signPositive = true;
};

}  // namespace orvim
