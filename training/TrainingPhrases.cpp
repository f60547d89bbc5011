#include "training/TrainingPhrases.h"

namespace orvim {

// Sixty phrases: the whole phrases three times each, spread out; the rest
// expressions that use every word of the grammar at least three times, with
// numbers said digit by digit and as numbers, operators in all their words,
// and the inside phrases alone, mid-expression and at the end.
const std::vector<std::string>& trainingPhrases() {
  static const std::vector<std::string> phrases = {
      "toggle",
      "twelve plus three equals",
      "what is sixteen over thirty two",
      "save colors",
      "seventy times eighty equals",
      "all clear",
      "nine hundred and five minus forty two",
      "one two point five divided by fourteen",
      "exit",
      "what's fifteen percent",
      "two to the power of three equals",
      "clear",
      "eighty add nineteen makes",
      "zero point oh seven multiplied by thirty",
      "cancel",
      "take away sixty six",
      "five thousand and eleven divide by seventy",
      "clear all",
      "thirteen x fourteen minus ten equal",
      "delete",
      "three four sign",
      "toggle",
      "what is ninety nine times by twelve",
      "naught point five plus ten minus twenty",
      "save colors",
      "sixteen over fifty four equal",
      "four hundred thousand minus twenty",
      "exit",
      "all clear",
      "what's seventeen multiplied by thirty",
      "eight nine delete",
      "percent",
      "clear",
      "one hundred and eighteen divided by sixty",
      "cancel",
      "fifty to the power of two is",
      "seven oh one take away naught point three",
      "clear all",
      "what is eleven add fourteen equal",
      "sign",
      "twenty one thousand and forty x nine makes",
      "toggle",
      "what's eighteen divide by zero",
      "three hundred thousand plus sixty equals",
      "save colors",
      "nineteen over thirteen percent",
      "exit",
      "ten to the power of four equal",
      "point two zero times sixteen delete",
      "all clear",
      "what is seventy eight minus nineteen makes",
      "clear all",
      "six naught five plus oh eight percent is",
      "cancel",
      "eighty seven x eleven add fifteen",
      "twelve take away ninety divided by forty",
      "clear",
      "minus fifty six sign",
      "one thousand and seventeen multiplied by fifteen",
      "seventeen thousand and eighteen divide by thirteen x ninety",
  };
  return phrases;
}

std::string takesText(std::size_t count) { return std::to_string(count) + (count == 1 ? " take" : " takes"); }

}  // namespace orvim
