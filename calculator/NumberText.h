#pragma once
// The strict conversions between operand texts and doubles that the calculator
// computes with. They know nothing of the calculator state; the forgiving
// reading of settings texts is leadingNumberValue in core.

#include <optional>
#include <string>
#include <string_view>

namespace orvim {

// Reads an operand text: an optional leading "-", at least one digit with at
// most one "." before, among or after them, then optionally the exponent that
// numberToText writes ("E", a sign, one or more digits). "5." reads 5, "-.5"
// reads -0.5, "1E+1" reads 10. Anything else ("", "-", "-.", "1E", "1E+",
// "1E+15.", "+5", " 5", "1e5", "1E5") is nullopt, and so is a magnitude beyond
// the double range (a run of 400 nines, "1E+309"). A magnitude below the
// smallest subnormal reads as zero of its sign ("1E-400" is 0), the way an
// underflowing result is no failure either.
std::optional<double> textToNumber(std::string_view text);

// Writes a finite double with at most 15 significant digits (correctly rounded),
// "-" only for negative values, no trailing zeros and no trailing point.
// Decimal exponents -5 < e < 15 are written plainly: "5", "-12", "0.5",
// "0.0001", "123456789012345", "0.333333333333333". Others take the exponent
// form "d.dddE+XX" with a sign and at least two exponent digits: "1E+15",
// "1E-05", "-2.5E+300", "4.94065645841247E-324". Zero, -0 included, is "0".
// The largest magnitudes, whose rounding to 15 digits would pass DBL_MAX, are
// cut instead ("1.79769313486231E+308"), so textToNumber reads back every text
// written here. A NaN or an infinity raises OrvimError(ErrorNumber::Overflow):
// the calculator tests finiteness before it writes a result.
std::string numberToText(double value);

}  // namespace orvim
