#pragma once
// The keypad commands of the whole system: the index of a keypad button, 0-20.

#include <cstdint>

namespace orvim {

enum class KeypadCommand : std::int16_t {
  Digit0 = 0, Digit1, Digit2, Digit3, Digit4, Digit5, Digit6, Digit7, Digit8, Digit9,
  Plus = 10,
  Minus = 11,
  Times = 12,
  Divide = 13,
  Equals = 14,
  AllClear = 15,
  Power = 16,
  Percent = 17,
  ChangeSign = 18,
  Delete = 19,
  Point = 20,
};

constexpr int kKeypadCommandCount = 21;

constexpr KeypadCommand digitCommand(int digit) { return static_cast<KeypadCommand>(digit); }

}  // namespace orvim
