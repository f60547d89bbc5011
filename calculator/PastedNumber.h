#pragma once
// A pasted text as the keypad commands that type its number: the digits, "."
// for the decimal point (a "." or a ","), then "-/+" when the text begins with
// "-". Blanks are skipped wherever they stand, and so are thousands
// separators: apostrophes, and a "." or "," that separates groups of three
// digits before the decimal point. Any other character, or separators that do
// not make one number, refuse the whole text.

#include "calculator/KeypadCommand.h"

#include <optional>
#include <string_view>
#include <vector>

namespace orvim {

// The commands that type the number of a UTF-8 text, or nothing when the text
// is not one number. Which of "." and "," is the decimal point: the one that
// comes last when both occur; when only one kind occurs, a single one is the
// decimal point and several are thousands separators ("1,5" is 1.5,
// "1,234,567" is 1234567, "1.234,5" and "1,234.5" are both 1234.5).
std::optional<std::vector<KeypadCommand>> keypadCommandsForPastedText(std::string_view text);

}  // namespace orvim
