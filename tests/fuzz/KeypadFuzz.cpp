// Random sequences of the 21 keypad commands, one byte a command. After every
// command the four displays must show the state (the operand boxes its two
// texts, the operator box its operator) and no operand or result text may be
// empty: an empty box is one the user can no longer read or edit.

#include "tests/fuzz/FuzzCheck.h"

#include "calculator/Calculator.h"
#include "calculator/KeypadCommand.h"

#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  orvim::Calculator calculator;
  calculator.init();
  std::string keys;  // the commands so far, for the message of a failed check
  for (std::size_t i = 0; i < size; ++i) {
    const auto command = static_cast<orvim::KeypadCommand>(data[i] % orvim::kKeypadCommandCount);
    keys += std::to_string(static_cast<int>(command)) + " ";
    calculator.dispatchCommand(command);
    const orvim::CalculatorState& state = calculator.state();
    const orvim::DisplayTexts& shown = calculator.displays();
    FUZZ_CHECK(shown.tval0 == state.firstOperand, keys.c_str());
    FUZZ_CHECK(shown.tval1 == state.secondOperand, keys.c_str());
    FUZZ_CHECK(shown.toper == calculator.getop(), keys.c_str());
    FUZZ_CHECK(!state.firstOperand.empty(), keys.c_str());
    FUZZ_CHECK(!state.secondOperand.empty(), keys.c_str());
    FUZZ_CHECK(!shown.tResult.empty(), keys.c_str());
  }
  return 0;
}
