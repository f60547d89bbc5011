#include "core/Numeric.h"

#include "core/OrvimError.h"

#include <charconv>
#include <cmath>
#include <limits>

namespace orvim {

double roundHalfEven(double value) {
  // nearbyint follows the current rounding mode, which is round-to-nearest-even
  // unless someone changed it; the program never does.
  return std::nearbyint(value);
}

namespace {
template <typename Int>
Int roundInto(double value) {
  const double r = roundHalfEven(value);
  if (!(r >= static_cast<double>(std::numeric_limits<Int>::min()) &&
        r <= static_cast<double>(std::numeric_limits<Int>::max()))) {
    throw OrvimError(ErrorNumber::Overflow);
  }
  return static_cast<Int>(r);
}

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\n'; }
bool isDigit(char c) { return c >= '0' && c <= '9'; }

int digitValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return 99;
}

// "&H1F" / "&O17": the digits after the prefix, wrapped to 16 or 32 bits the
// way integer literals of that form are read (&HFFFF is -1).
double radixValue(std::string_view s, int radix) {
  std::uint64_t v = 0;
  bool any = false;
  for (char c : s) {
    const int d = digitValue(c);
    if (d >= radix) break;
    any = true;
    v = v * static_cast<unsigned>(radix) + static_cast<unsigned>(d);
    if (v > 0xFFFFFFFFull) return static_cast<double>(v);  // beyond 32 bits: plain value
  }
  if (!any) return 0;
  if (v <= 0xFFFF) return static_cast<double>(static_cast<std::int16_t>(static_cast<std::uint16_t>(v)));
  return static_cast<double>(static_cast<std::int32_t>(static_cast<std::uint32_t>(v)));
}
}  // namespace

std::int16_t toInt16(double value) { return roundInto<std::int16_t>(value); }
std::int32_t toInt32(double value) { return roundInto<std::int32_t>(value); }

std::string decimalText(std::int64_t value) { return std::to_string(value); }

double leadingNumberValue(std::string_view text) {
  std::string s;
  s.reserve(text.size());
  for (char c : text) {
    if (!isBlank(c)) s.push_back(c);
  }
  if (s.size() >= 2 && s[0] == '&') {
    if (s[1] == 'H' || s[1] == 'h') return radixValue(std::string_view(s).substr(2), 16);
    if (s[1] == 'O' || s[1] == 'o') return radixValue(std::string_view(s).substr(2), 8);
  }
  std::size_t i = 0;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
  std::size_t digits = 0;
  while (i < s.size() && isDigit(s[i])) { ++i; ++digits; }
  if (i < s.size() && s[i] == '.') {
    ++i;
    while (i < s.size() && isDigit(s[i])) { ++i; ++digits; }
  }
  if (digits == 0) return 0;
  std::size_t end = i;
  if (i < s.size() && (s[i] == 'E' || s[i] == 'e')) {
    std::size_t j = i + 1;
    if (j < s.size() && (s[j] == '+' || s[j] == '-')) ++j;
    std::size_t expDigits = 0;
    while (j < s.size() && isDigit(s[j])) { ++j; ++expDigits; }
    if (expDigits > 0) end = j;
  }
  std::size_t start = (s[0] == '+') ? 1 : 0;  // from_chars takes no leading '+'
  double v = 0;
  const auto res = std::from_chars(s.data() + start, s.data() + end, v);
  if (res.ec == std::errc::result_out_of_range) {
    // Beyond the double range: an infinity of the right sign, so that the
    // integer conversion that follows reports the overflow; below it, zero.
    // The mantissa alone out of range, or a positive exponent, means too large.
    const bool negative = s[0] == '-';
    double mantissa = 0;
    const auto m = std::from_chars(s.data() + start, s.data() + i, mantissa);
    const bool exponentPositive = end > i && s[i + 1] != '-';
    if (m.ec == std::errc::result_out_of_range || exponentPositive) {
      return negative ? -std::numeric_limits<double>::infinity() : std::numeric_limits<double>::infinity();
    }
    return negative ? -0.0 : 0.0;
  }
  return v;
}

}  // namespace orvim
