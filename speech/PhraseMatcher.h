#pragma once
// The phrase matcher: maps a recognised word sequence back onto the rules of
// a command grammar, to apply their display texts and to split it into the
// phrases said in one breath. Used by CommandGrammar.

#include <optional>
#include <string>
#include <vector>

#include "speech/CommandGrammar.h"

namespace orvim {

// What CommandGrammar::phrasesFor gives, for the grammar of these rules: the
// first top-level rule that the words form, its elements split into phrases;
// nothing when the words are not a phrase of the grammar.
std::optional<std::vector<std::vector<PhraseElement>>> matchPhrases(const std::vector<CommandGrammar::Rule>& rules,
                                                                    const std::vector<std::string>& words);

}  // namespace orvim
