#include "calculator/NumberText.h"

#include "core/OrvimError.h"

#include <charconv>
#include <cmath>
#include <cstddef>
#include <string_view>
#include <system_error>

namespace orvim {

namespace {

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// Exponents this large already say "far beyond the double range" either way;
// capping them keeps the bookkeeping below from overflowing on absurd texts.
constexpr long long kExponentCap = 1'000'000;

// The 15 significant digits of the largest double, cut rather than rounded:
// rounding DBL_MAX gives 1.79769313486232E+308, which no longer reads back.
constexpr std::string_view kLargestDigits = "179769313486231";

}  // namespace

std::optional<double> textToNumber(std::string_view text) {
  const std::size_t size = text.size();
  std::size_t i = 0;
  const bool negative = i < size && text[i] == '-';
  if (negative) ++i;

  // Mantissa: digits with at most one point. Alongside, the decimal order of
  // its first non-zero digit (10^(order-1) <= |mantissa| < 10^order), which
  // tells an overflow from an underflow when the value is out of range.
  long long digitCount = 0;
  long long integerDigits = 0;
  long long firstNonZero = -1;  // index among all mantissa digits
  bool pointSeen = false;
  for (; i < size; ++i) {
    const char c = text[i];
    if (c == '.') {
      if (pointSeen) return std::nullopt;
      pointSeen = true;
      continue;
    }
    if (!isDigit(c)) break;
    if (firstNonZero < 0 && c != '0') firstNonZero = digitCount;
    ++digitCount;
    if (!pointSeen) ++integerDigits;
  }
  if (digitCount == 0) return std::nullopt;
  const long long order = integerDigits - firstNonZero;

  // Exponent as numberToText writes it: "E", a sign, at least one digit.
  long long exponent = 0;
  if (i < size) {
    if (text[i] != 'E') return std::nullopt;
    ++i;
    if (i >= size || (text[i] != '+' && text[i] != '-')) return std::nullopt;
    const bool exponentNegative = text[i] == '-';
    ++i;
    std::size_t exponentDigits = 0;
    for (; i < size && isDigit(text[i]); ++i) {
      ++exponentDigits;
      if (exponent < kExponentCap) exponent = exponent * 10 + (text[i] - '0');
    }
    if (exponentDigits == 0 || i != size) return std::nullopt;
    if (exponentNegative) exponent = -exponent;
  }

  double value = 0;
  const char* const end = text.data() + size;
  const auto [ptr, ec] = std::from_chars(text.data(), end, value);
  if (ec == std::errc::result_out_of_range) {
    if (firstNonZero >= 0 && order + exponent > 0) return std::nullopt;  // beyond DBL_MAX
    return negative ? -0.0 : 0.0;                                    // below the subnormals
  }
  if (ec != std::errc() || ptr != end) return std::nullopt;
  return value;
}

std::string numberToText(double value) {
  if (!std::isfinite(value)) throw OrvimError(ErrorNumber::Overflow);
  if (value == 0) return "0";  // -0 as well: a zero never shows a sign

  // "d.dddddddddddddde+XX": the magnitude correctly rounded to 15 digits.
  char buffer[32];
  const auto written = std::to_chars(buffer, buffer + sizeof buffer, std::fabs(value),
                                     std::chars_format::scientific, 14);
  std::string digits;
  digits.reserve(15);
  digits += buffer[0];
  digits.append(buffer + 2, buffer + 16);
  int exponent = 0;
  std::from_chars(buffer + 18, written.ptr, exponent);
  if (buffer[17] == '-') exponent = -exponent;

  if (exponent == 308 && std::string_view(digits) > kLargestDigits) digits = kLargestDigits;
  while (digits.size() > 1 && digits.back() == '0') digits.pop_back();
  const std::size_t digitCount = digits.size();

  std::string text;
  text.reserve(24);
  if (value < 0) text += '-';
  if (exponent > -5 && exponent < 15) {
    if (exponent >= 0) {
      const auto integerCount = static_cast<std::size_t>(exponent) + 1;
      if (digitCount <= integerCount) {
        text += digits;
        text.append(integerCount - digitCount, '0');
      } else {
        text.append(digits, 0, integerCount);
        text += '.';
        text.append(digits, integerCount);
      }
    } else {
      text += "0.";
      text.append(static_cast<std::size_t>(-exponent - 1), '0');
      text += digits;
    }
  } else {
    text += digits[0];
    if (digitCount > 1) {
      text += '.';
      text.append(digits, 1);
    }
    text += 'E';
    text += exponent < 0 ? '-' : '+';
    const int magnitude = exponent < 0 ? -exponent : exponent;
    if (magnitude < 10) text += '0';
    text += std::to_string(magnitude);
  }
  return text;
}

}  // namespace orvim
