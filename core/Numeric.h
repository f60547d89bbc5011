#pragma once
// The shared number conversions: rounding to integers with ties to even and an
// overflow error when the value does not fit, single-precision rounding, the
// decimal text of an integer, and the forgiving leading-number value of a text
// that settings and tray boxes are read with. GUI-free.

#include <cstdint>
#include <string>
#include <string_view>

namespace orvim {

// Nearest integer, ties to the even neighbour: 12.5 -> 12, 13.5 -> 14, -2.5 -> -2.
double roundHalfEven(double value);

// roundHalfEven into the target width; a value outside the range (or NaN)
// raises OrvimError(ErrorNumber::Overflow).
std::int16_t toInt16(double value);
std::int32_t toInt32(double value);

// Rounds a double to the nearest 32-bit float, as every single-precision
// variable of the drawing code stores it.
inline float toSingle(double value) { return static_cast<float>(value); }

// Digits, "-" when negative, no blanks, no leading zeros: 150, -7, 0.
std::string decimalText(std::int64_t value);

// Leading-number value: blanks, tabs and line feeds are skipped wherever they
// stand; then the longest leading part that reads as a number is taken (sign,
// digits, one ".", exponent "E"/"e" with optional sign and digits; "&H" hex and
// "&O" octal). Nothing of the kind gives 0. Never fails: "7x" -> 7,
// "1 2 0" -> 120, "abc" -> 0, "12.5" -> 12.5.
double leadingNumberValue(std::string_view text);

}  // namespace orvim
