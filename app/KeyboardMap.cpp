/*
 * Turns a pressed key into a keypad command by searching a fixed table, keeping no state between
 * calls.
 */
#include "app/KeyboardMap.h"

#include <Qt>

#include <array>
#include <utility>

namespace orvim {

namespace {
// Several keys may share a command, as Return, Enter and "=" do, but a key listed twice would only
// ever give its first command. Keep the size equal to the number of rows: a larger one adds
// zero-filled rows that match key 0.
constexpr std::array<std::pair<int, KeypadCommand>, 25> kKeys{{
    {Qt::Key_0, KeypadCommand::Digit0}, {Qt::Key_1, KeypadCommand::Digit1}, {Qt::Key_2, KeypadCommand::Digit2},
    {Qt::Key_3, KeypadCommand::Digit3}, {Qt::Key_4, KeypadCommand::Digit4}, {Qt::Key_5, KeypadCommand::Digit5},
    {Qt::Key_6, KeypadCommand::Digit6}, {Qt::Key_7, KeypadCommand::Digit7}, {Qt::Key_8, KeypadCommand::Digit8},
    {Qt::Key_9, KeypadCommand::Digit9}, {Qt::Key_Plus, KeypadCommand::Plus}, {Qt::Key_Minus, KeypadCommand::Minus},
    {Qt::Key_Asterisk, KeypadCommand::Times}, {Qt::Key_Slash, KeypadCommand::Divide},
    {Qt::Key_AsciiCircum, KeypadCommand::Power}, {Qt::Key_Percent, KeypadCommand::Percent},
    {Qt::Key_Period, KeypadCommand::Point}, {Qt::Key_Equal, KeypadCommand::Equals},
    {Qt::Key_Return, KeypadCommand::Equals}, {Qt::Key_Enter, KeypadCommand::Equals},
    {Qt::Key_Backspace, KeypadCommand::Delete},
    {Qt::Key_Escape, KeypadCommand::AllClear}, {Qt::Key_Delete, KeypadCommand::AllClear},
    {Qt::Key_F9, KeypadCommand::ChangeSign},
    {Qt::Key_Comma, KeypadCommand::Point},  // the number pad's decimal key in comma locales
}};
}  // namespace

// Modifiers are not seen here; fMain::eventFilter turns away Ctrl, Alt and Meta combinations
// before it asks.
std::optional<KeypadCommand> keypadCommandForKey(int qtKey) {
  for (const auto& [key, command] : kKeys) {
    if (key == qtKey) return command;
  }
  return std::nullopt;
}

}  // namespace orvim
