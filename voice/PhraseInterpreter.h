#pragma once
// Turns the text of a recognised phrase into keypad commands or one of the
// three window actions. It owns the tables of whole phrases and spoken words;
// recognising speech, and what the commands do, are left to others.

#include <string>
#include <vector>

#include "calculator/KeypadCommand.h"
#include "voice/PhraseTarget.h"

namespace orvim {

// What a phrase text runs, without running it (for judging a recogniser's
// result right or wrong, and for tests). A text that runs nothing is Keys
// with no keys.
struct PhraseAction {
  enum class Kind { Keys, ToggleTrays, SaveColors, ExitProgram };
  Kind kind = Kind::Keys;
  std::vector<KeypadCommand> keys;
  bool operator==(const PhraseAction&) const = default;
};

// The whole phrases are tried first, against the entire text; otherwise the
// text is split at every single space and each word of the word table gives
// its command, in order. All comparisons are exact and case-sensitive.
PhraseAction interpretPhrase(const std::string& phraseText);

// What a run of phrase texts runs, consecutive key runs joined and phrases
// that run nothing left out: "one two" and "plus three" heard as two phrases
// run what "one two plus three" runs. Recognisers' results are judged by it
// (a take heard as another phrase, a benchmark's verdicts).
std::vector<PhraseAction> actionsOf(const std::vector<std::string>& phraseTexts);

// The Recognition handler: the status line becomes "Result: " followed by the
// text, then the action interpretPhrase gives runs on target: its keypad
// commands one after another in the order spoken, or its window action.
// utteranceText, when given, is shown in place of the phrase text: the
// phrases of the utterance so far, this one last ("two to the power of one
// zero equals" while "one zero equals" runs).
void RC_Recognition(const std::string& phraseText, PhraseTarget& target, const std::string& utteranceText = {});

// The FalseRecognition handler: sound that matched no phrase has no visible
// effect.
void RC_FalseRecognition();

}  // namespace orvim
