#pragma once
// The keyboard as a table of keys and the keypad commands they run: digits and
// operator keys of the main keyboard and the number pad, Enter and "=" for
// "=", Backspace for "del", Escape and Delete for "AC", F9 for "-/+".

#include "calculator/KeypadCommand.h"

#include <optional>

namespace orvim {

// The command of a key (a Qt::Key value), if it has one.
std::optional<KeypadCommand> keypadCommandForKey(int qtKey);

}  // namespace orvim
