#pragma once
// The keypad as data: for every button its command, caption and place on the
// main window, in twips. The window loops over it to create the buttons and
// sends each click to Calculator::dispatchCommand; this table knows nothing of
// widgets.

#include "calculator/KeypadCommand.h"

#include <array>
#include <string_view>

namespace orvim {

struct KeypadKey {
  KeypadCommand command;
  std::string_view caption;
  int top;   // row top edge, twips from the window's top
  int left;  // column left edge, twips from the window's left
};

constexpr int kKeypadKeyWidth = 1095;  // twips
constexpr int kKeypadKeyHeight = 495;  // twips

// Columns and rows of the grid: "AC" alone on the first row, then
// "^ % -/+ del", "7 8 9 +", "4 5 6 -", "1 2 3 *" and ". 0 = /".
constexpr std::array<int, 4> kKeypadColumns{330, 1530, 2730, 3930};
constexpr std::array<int, 6> kKeypadRows{2355, 2955, 3555, 4155, 4755, 5355};

// In command order: kKeypad[n].command is n, so index n is button n.
constexpr std::array<KeypadKey, kKeypadCommandCount> kKeypad{{
    {KeypadCommand::Digit0, "0", kKeypadRows[5], kKeypadColumns[1]},
    {KeypadCommand::Digit1, "1", kKeypadRows[4], kKeypadColumns[0]},
    {KeypadCommand::Digit2, "2", kKeypadRows[4], kKeypadColumns[1]},
    {KeypadCommand::Digit3, "3", kKeypadRows[4], kKeypadColumns[2]},
    {KeypadCommand::Digit4, "4", kKeypadRows[3], kKeypadColumns[0]},
    {KeypadCommand::Digit5, "5", kKeypadRows[3], kKeypadColumns[1]},
    {KeypadCommand::Digit6, "6", kKeypadRows[3], kKeypadColumns[2]},
    {KeypadCommand::Digit7, "7", kKeypadRows[2], kKeypadColumns[0]},
    {KeypadCommand::Digit8, "8", kKeypadRows[2], kKeypadColumns[1]},
    {KeypadCommand::Digit9, "9", kKeypadRows[2], kKeypadColumns[2]},
    {KeypadCommand::Plus, "+", kKeypadRows[2], kKeypadColumns[3]},
    {KeypadCommand::Minus, "-", kKeypadRows[3], kKeypadColumns[3]},
    {KeypadCommand::Times, "*", kKeypadRows[4], kKeypadColumns[3]},
    {KeypadCommand::Divide, "/", kKeypadRows[5], kKeypadColumns[3]},
    {KeypadCommand::Equals, "=", kKeypadRows[5], kKeypadColumns[2]},
    {KeypadCommand::AllClear, "AC", kKeypadRows[0], kKeypadColumns[0]},
    {KeypadCommand::Power, "^", kKeypadRows[1], kKeypadColumns[0]},
    {KeypadCommand::Percent, "%", kKeypadRows[1], kKeypadColumns[1]},
    {KeypadCommand::ChangeSign, "-/+", kKeypadRows[1], kKeypadColumns[2]},
    {KeypadCommand::Delete, "del", kKeypadRows[1], kKeypadColumns[3]},
    {KeypadCommand::Point, ".", kKeypadRows[5], kKeypadColumns[0]},
}};

}  // namespace orvim
