#include "calculator/PastedNumber.h"

#include "calculator/NumberText.h"

#include <algorithm>
#include <cstddef>
#include <optional>
#include <string>

namespace orvim {

namespace {

// Blanks: space, tab, line ends, no-break space, thin and narrow no-break
// spaces (the last two separate thousands in some locales).
constexpr std::string_view kBlanks[] = {" ", "\t", "\n", "\r", "\xC2\xA0", "\xE2\x80\x89", "\xE2\x80\xAF"};
// Apostrophes separate thousands and nothing else.
constexpr std::string_view kApostrophes[] = {"'", "\xE2\x80\x99"};

constexpr std::string_view kDigits = "0123456789";

template <std::size_t N>
bool startsWithAny(std::string_view text, std::size_t at, const std::string_view (&options)[N], std::size_t& length) {
  for (std::string_view option : options) {
    if (text.substr(at, option.size()) == option) {
      length = option.size();
      return true;
    }
  }
  return false;
}

// The text without blanks, apostrophes written as "'"; nothing when it holds
// any character other than digits, "-", "+", ".", ",", "e", "E" and those.
std::optional<std::string> normalised(std::string_view text) {
  std::string out;
  std::size_t at = 0;
  while (at < text.size()) {
    std::size_t length = 0;
    if (startsWithAny(text, at, kBlanks, length)) {
      at += length;
    } else if (startsWithAny(text, at, kApostrophes, length)) {
      out += '\'';
      at += length;
    } else {
      const char c = text[at];
      if (kDigits.find(c) == std::string_view::npos && std::string_view("-+.,eE").find(c) == std::string_view::npos) {
        return std::nullopt;
      }
      out += c;
      ++at;
    }
  }
  return out;
}

// Digits split by thousands separators: a first group of one to three digits,
// then groups of exactly three.
bool isGroupedInteger(std::string_view part, char separator) {
  std::size_t groupStart = 0;
  bool first = true;
  for (std::size_t i = 0; i <= part.size(); ++i) {
    if (i < part.size() && part[i] != separator) continue;
    const std::size_t length = i - groupStart;
    if (first ? (length < 1 || length > 3) : length != 3) return false;
    first = false;
    groupStart = i + 1;
  }
  return true;
}

// A mantissa without sign or exponent, its separators resolved: the digits
// before and after the decimal point.
struct Mantissa {
  std::string integerDigits;
  std::string fractionDigits;
  bool hasPoint = false;
};

std::optional<Mantissa> readMantissa(std::string_view number) {
  if (number.find_first_of(kDigits) == std::string_view::npos) return std::nullopt;

  const auto dots = std::count(number.begin(), number.end(), '.');
  const auto commas = std::count(number.begin(), number.end(), ',');
  char decimal = 0;
  char thousands = 0;
  if (dots > 0 && commas > 0) {
    decimal = number.rfind('.') > number.rfind(',') ? '.' : ',';
    thousands = decimal == '.' ? ',' : '.';
    if ((decimal == '.' ? dots : commas) != 1) return std::nullopt;
  } else if (dots + commas == 1) {
    decimal = dots == 1 ? '.' : ',';
  } else if (dots + commas > 1) {
    thousands = dots > 0 ? '.' : ',';
  }

  Mantissa mantissa;
  std::string_view integerPart = number;
  if (decimal != 0) {
    const std::size_t point = number.find(decimal);
    integerPart = number.substr(0, point);
    mantissa.fractionDigits = std::string(number.substr(point + 1));
    mantissa.hasPoint = true;
  }
  if (mantissa.fractionDigits.find_first_not_of(kDigits) != std::string::npos) return std::nullopt;

  // Apostrophes or the thousands separator group the integer part; any other
  // character there (a "-" inside, the other separator as well) refuses it.
  const bool hasApostrophe = integerPart.find('\'') != std::string_view::npos;
  const char separator = hasApostrophe ? '\'' : thousands;
  if (integerPart.find_first_not_of(std::string(kDigits) + (separator != 0 ? separator : '0')) !=
      std::string_view::npos) {
    return std::nullopt;
  }
  if (separator != 0 && integerPart.find(separator) != std::string_view::npos &&
      !isGroupedInteger(integerPart, separator)) {
    return std::nullopt;
  }
  for (char c : integerPart) {
    if (c != separator) mantissa.integerDigits += c;
  }
  return mantissa;
}

// An exponent: an optional sign, then at least one digit, nothing else.
bool isExponent(std::string_view exponent) {
  if (!exponent.empty() && (exponent.front() == '+' || exponent.front() == '-')) exponent.remove_prefix(1);
  return !exponent.empty() && exponent.find_first_not_of(kDigits) == std::string_view::npos;
}

PasteRefusal notANumber() { return PasteRefusal{"not a number"}; }

}  // namespace

PastedNumber readPastedNumber(std::string_view text) {
  if (text.size() > kMaxPastedTextBytes) {
    return PasteRefusal{"a text of " + std::to_string(text.size()) + " characters, longer than the display holds"};
  }
  const std::optional<std::string> clean = normalised(text);
  if (!clean) return notANumber();
  std::string_view number = *clean;

  const bool negative = !number.empty() && number.front() == '-';
  if (negative) number.remove_prefix(1);

  std::string_view exponent;
  const std::size_t e = number.find_first_of("eE");
  const bool hasExponent = e != std::string_view::npos;
  if (hasExponent) {
    exponent = number.substr(e + 1);
    number = number.substr(0, e);
    if (!isExponent(exponent)) return notANumber();
  }
  // Signs beyond the leading "-" and the exponent's are refused here.
  const std::optional<Mantissa> mantissa = readMantissa(number);
  if (!mantissa) return notANumber();

  // The value as the calculator reads operand texts; a run of digits or an
  // exponent beyond the double range is refused, not cut short.
  std::string operand = (negative ? "-" : "") + mantissa->integerDigits + (mantissa->hasPoint ? "." : "") +
                        mantissa->fractionDigits;
  if (hasExponent) {
    operand += 'E';
    if (exponent.front() != '+' && exponent.front() != '-') operand += '+';
    operand += exponent;
  }
  const std::optional<double> value = textToNumber(operand);
  if (!value) return PasteRefusal{"beyond the calculator's range"};

  if (hasExponent) return PastedOperand{numberToText(*value)};
  PastedKeys typed;
  for (char c : mantissa->integerDigits) typed.keys.push_back(digitCommand(c - '0'));
  if (mantissa->hasPoint) typed.keys.push_back(KeypadCommand::Point);
  for (char c : mantissa->fractionDigits) typed.keys.push_back(digitCommand(c - '0'));
  if (negative) typed.keys.push_back(KeypadCommand::ChangeSign);
  return typed;
}

}  // namespace orvim
