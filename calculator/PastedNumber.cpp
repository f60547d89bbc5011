#include "calculator/PastedNumber.h"

#include <algorithm>
#include <cstddef>
#include <string>

namespace orvim {

namespace {

// Blanks: space, tab, line ends, no-break space, thin and narrow no-break
// spaces (the last two separate thousands in some locales).
constexpr std::string_view kBlanks[] = {" ", "\t", "\n", "\r", "\xC2\xA0", "\xE2\x80\x89", "\xE2\x80\xAF"};
// Apostrophes separate thousands and nothing else.
constexpr std::string_view kApostrophes[] = {"'", "\xE2\x80\x99"};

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
// any character other than digits, "-", ".", "," and those.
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
      if (!(c >= '0' && c <= '9') && c != '-' && c != '.' && c != ',') return std::nullopt;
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

}  // namespace

std::optional<std::vector<KeypadCommand>> keypadCommandsForPastedText(std::string_view text) {
  std::optional<std::string> clean = normalised(text);
  if (!clean) return std::nullopt;
  std::string number = *clean;

  const bool negative = !number.empty() && number.front() == '-';
  if (negative) number.erase(0, 1);
  if (number.find('-') != std::string::npos) return std::nullopt;
  if (std::none_of(number.begin(), number.end(), [](char c) { return c >= '0' && c <= '9'; })) return std::nullopt;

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

  std::string integerPart = number;
  std::string fraction;
  bool hasPoint = false;
  if (decimal != 0) {
    const std::size_t point = number.find(decimal);
    integerPart = number.substr(0, point);
    fraction = number.substr(point + 1);
    hasPoint = true;
  }
  if (fraction.find_first_not_of("0123456789") != std::string::npos) return std::nullopt;

  // Apostrophes and the thousands separator both group the integer part;
  // a text may use only one kind of them.
  const bool hasApostrophe = integerPart.find('\'') != std::string::npos;
  if (hasApostrophe && thousands != 0) return std::nullopt;
  const char separator = hasApostrophe ? '\'' : thousands;
  if (separator != 0 && integerPart.find(separator) != std::string::npos &&
      !isGroupedInteger(integerPart, separator)) {
    return std::nullopt;
  }
  if (integerPart.find_first_not_of(std::string("0123456789") + (separator != 0 ? separator : '0')) !=
      std::string::npos) {
    return std::nullopt;
  }

  std::vector<KeypadCommand> commands;
  for (char c : integerPart) {
    if (c != separator) commands.push_back(digitCommand(c - '0'));
  }
  if (hasPoint) commands.push_back(KeypadCommand::Point);
  for (char c : fraction) commands.push_back(digitCommand(c - '0'));
  if (negative) commands.push_back(KeypadCommand::ChangeSign);
  return commands;
}

}  // namespace orvim
