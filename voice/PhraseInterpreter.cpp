#include "voice/PhraseInterpreter.h"

#include <array>
#include <optional>
#include <string_view>

namespace orvim {

namespace {

struct WholePhrase {
  std::string_view text;
  PhraseAction::Kind kind;
  std::optional<KeypadCommand> key;  // for Kind::Keys only
};

// Compared with the entire phrase text, first match wins. "two to the power
// of three" is none of them, so it is read word by word and enters 23.
constexpr std::array<WholePhrase, 7> kWholePhrases{{
    {"to the power of", PhraseAction::Kind::Keys, KeypadCommand::Power},
    {"percent", PhraseAction::Kind::Keys, KeypadCommand::Percent},
    {"sign", PhraseAction::Kind::Keys, KeypadCommand::ChangeSign},
    {"delete", PhraseAction::Kind::Keys, KeypadCommand::Delete},
    {"toggle", PhraseAction::Kind::ToggleTrays, std::nullopt},
    {"save colors", PhraseAction::Kind::SaveColors, std::nullopt},
    {"exit", PhraseAction::Kind::ExitProgram, std::nullopt},
}};

struct SpokenWord {
  std::string_view word;
  KeypadCommand command;
};

// Words outside this table ("by" in "divided by", "ac") are skipped.
constexpr std::array<SpokenWord, 17> kWords{{
    {"one", KeypadCommand::Digit1},
    {"two", KeypadCommand::Digit2},
    {"three", KeypadCommand::Digit3},
    {"four", KeypadCommand::Digit4},
    {"five", KeypadCommand::Digit5},
    {"six", KeypadCommand::Digit6},
    {"seven", KeypadCommand::Digit7},
    {"eight", KeypadCommand::Digit8},
    {"nine", KeypadCommand::Digit9},
    {"zero", KeypadCommand::Digit0},
    {"plus", KeypadCommand::Plus},
    {"minus", KeypadCommand::Minus},
    {"times", KeypadCommand::Times},
    {"divided", KeypadCommand::Divide},
    {"point", KeypadCommand::Point},
    {"equals", KeypadCommand::Equals},
    {"AC", KeypadCommand::AllClear},
}};

const WholePhrase* findWholePhrase(std::string_view phraseText) {
  for (const WholePhrase& phrase : kWholePhrases) {
    if (phrase.text == phraseText) {
      return &phrase;
    }
  }
  return nullptr;
}

std::optional<KeypadCommand> lookUpWord(std::string_view word) {
  for (const SpokenWord& entry : kWords) {
    if (entry.word == word) {
      return entry.command;
    }
  }
  return std::nullopt;
}

// Calls onWord for every word between single spaces, empty words included:
// "one  two" gives "one", "" and "two".
template <typename OnWord>
void forEachWord(std::string_view phraseText, OnWord onWord) {
  std::size_t start = 0;
  while (true) {
    const std::size_t space = phraseText.find(' ', start);
    if (space == std::string_view::npos) {
      onWord(phraseText.substr(start));
      return;
    }
    onWord(phraseText.substr(start, space - start));
    start = space + 1;
  }
}

}  // namespace

PhraseAction interpretPhrase(const std::string& phraseText) {
  PhraseAction action;
  if (phraseText.empty()) {
    return action;
  }
  if (const WholePhrase* phrase = findWholePhrase(phraseText)) {
    action.kind = phrase->kind;
    if (phrase->key) {
      action.keys.push_back(*phrase->key);
    }
    return action;
  }
  forEachWord(phraseText, [&action](std::string_view word) {
    if (const std::optional<KeypadCommand> command = lookUpWord(word)) {
      action.keys.push_back(*command);
    }
  });
  return action;
}

void RC_Recognition(const std::string& phraseText, PhraseTarget& target, const std::string& utteranceText) {
  target.setStatusText("Result: " + (utteranceText.empty() ? phraseText : utteranceText));
  // The same reading the recogniser's judges use; the words' commands run in
  // the order spoken, one after another.
  const PhraseAction action = interpretPhrase(phraseText);
  switch (action.kind) {
    case PhraseAction::Kind::Keys:
      for (const KeypadCommand command : action.keys) {
        target.dispatchCommand(command);
      }
      return;
    case PhraseAction::Kind::ToggleTrays:
      target.toggleTrays();
      return;
    case PhraseAction::Kind::SaveColors:
      target.saveColors();
      return;
    case PhraseAction::Kind::ExitProgram:
      // The program ends here; nothing after it may run.
      target.exitProgram();
      return;
  }
}

void RC_FalseRecognition() {}

std::vector<PhraseAction> actionsOf(const std::vector<std::string>& phraseTexts) {
  std::vector<PhraseAction> actions;
  for (const auto& text : phraseTexts) {
    PhraseAction a = interpretPhrase(text);
    if (a.kind == PhraseAction::Kind::Keys && a.keys.empty()) continue;
    if (a.kind == PhraseAction::Kind::Keys && !actions.empty() && actions.back().kind == PhraseAction::Kind::Keys) {
      actions.back().keys.insert(actions.back().keys.end(), a.keys.begin(), a.keys.end());
    } else {
      actions.push_back(std::move(a));
    }
  }
  return actions;
}

}  // namespace orvim
