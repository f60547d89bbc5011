#pragma once
// Test helpers: key sequences written the way a user reads them ("12.5 * 3 =",
// "5 -/+ del"), and test names made from the rule a table row states.

#include "calculator/Calculator.h"
#include "calculator/KeypadCommand.h"

#include <sstream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace orvim::test {

// Tokens are separated by blanks. "+ - * / ^ = % AC -/+ del" are one key each;
// any other token is a run of digit and "." keys ("12.5" is four keys).
inline std::vector<KeypadCommand> parseKeys(std::string_view keys) {
  struct Named {
    std::string_view token;
    KeypadCommand command;
  };
  static constexpr Named kNamed[] = {
      {"+", KeypadCommand::Plus},       {"-", KeypadCommand::Minus},
      {"*", KeypadCommand::Times},      {"/", KeypadCommand::Divide},
      {"^", KeypadCommand::Power},      {"=", KeypadCommand::Equals},
      {"%", KeypadCommand::Percent},    {"AC", KeypadCommand::AllClear},
      {"-/+", KeypadCommand::ChangeSign}, {"del", KeypadCommand::Delete},
  };
  std::vector<KeypadCommand> commands;
  std::istringstream in{std::string(keys)};
  std::string token;
  while (in >> token) {
    bool named = false;
    for (const Named& n : kNamed) {
      if (token == n.token) {
        commands.push_back(n.command);
        named = true;
        break;
      }
    }
    if (named) continue;
    for (char c : token) {
      if (c == '.') {
        commands.push_back(KeypadCommand::Point);
      } else if (c >= '0' && c <= '9') {
        commands.push_back(digitCommand(c - '0'));
      } else {
        throw std::invalid_argument("unknown key in \"" + std::string(keys) + "\"");
      }
    }
  }
  return commands;
}

inline void pressKeys(Calculator& calculator, std::string_view keys) {
  for (KeypadCommand command : parseKeys(keys)) calculator.dispatchCommand(command);
}

// "no precedence: 2 + 3 * 4 = gives 20" -> "no_precedence_2_plus_3_times_4_eq_gives_20".
inline std::string testNameFromRule(std::string_view rule) {
  std::string name;
  auto word = [&name](std::string_view w) {
    if (!name.empty() && name.back() != '_') name += '_';
    name += w;
    name += '_';
  };
  for (char c : rule) {
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) {
      name += c;
    } else if (c == '+') {
      word("plus");
    } else if (c == '-') {
      word("minus");
    } else if (c == '*') {
      word("times");
    } else if (c == '/') {
      word("over");
    } else if (c == '^') {
      word("pow");
    } else if (c == '=') {
      word("eq");
    } else if (c == '%') {
      word("pct");
    } else if (c == '.') {
      word("pt");
    } else if (!name.empty() && name.back() != '_') {
      name += '_';
    }
  }
  while (!name.empty() && name.back() == '_') name.pop_back();
  return name;
}

}  // namespace orvim::test
