#pragma once
// A pasted text as the number the calculator takes from it. A plain number is
// typed on the keypad: the digits, "." for the decimal point (a "." or a ","),
// then "-/+" when the text begins with "-". A number with an exponent
// ("1.07150860718627E+301", "1e5", "1.5e-3"), which no key can type, is
// entered whole as the operand text the calculator writes for its value.
// Blanks are skipped wherever they stand, and so are thousands separators:
// apostrophes, and a "." or "," that separates groups of three digits before
// the decimal point. Any other character, separators that do not make one
// number, or a value beyond the double range refuse the whole text, with the
// reason.

#include "calculator/KeypadCommand.h"

#include <cstddef>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace orvim {

// Longer pasted texts are refused unread: no number the display can hold,
// grouped and spaced, comes near it (the longest integer in the double range
// has 309 digits).
inline constexpr std::size_t kMaxPastedTextBytes = 512;

// The keys that type a plain pasted number.
struct PastedKeys {
  std::vector<KeypadCommand> keys;
  bool operator==(const PastedKeys&) const = default;
};
// The operand text of a pasted number with an exponent: "1E+15", "100000",
// "0.0015", "-2.5E+300" (its own sign included).
struct PastedOperand {
  std::string text;
  bool operator==(const PastedOperand&) const = default;
};
// Why a text was refused, in words for the status line ("not a number").
struct PasteRefusal {
  std::string reason;
  bool operator==(const PasteRefusal&) const = default;
};

using PastedNumber = std::variant<PastedKeys, PastedOperand, PasteRefusal>;

// Which of "." and "," is the decimal point: the one that comes last when
// both occur; when only one kind occurs, a single one is the decimal point and
// several are thousands separators ("1,5" is 1.5, "1,234,567" is 1234567,
// "1.234,5" and "1,234.5" are both 1234.5). The exponent, "e" or "E" with an
// optional sign and digits, follows the number.
PastedNumber readPastedNumber(std::string_view text);

}  // namespace orvim
