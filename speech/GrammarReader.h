#pragma once
// The reader of XML command-grammar files: the rules as a tree, checked
// against the format's subset (see CommandGrammar.h) and the limits, rule
// references resolved. Used by CommandGrammar.

#include <map>
#include <string>
#include <vector>

#include "speech/CommandGrammar.h"

namespace orvim {

struct GrammarText {
  std::vector<CommandGrammar::Rule> rules;
  // Each word with the line of its first use, for the dictionary check.
  std::map<std::string, long long> wordLines;
  // The size of the word graph the top-level rules expand to, as counted to
  // judge the limits before anything is built: states (start and final
  // included) and word transitions.
  long long expandedStates = 0;
  long long expandedWords = 0;
};

// Reads and checks the grammar text; raises OrvimError naming the line (and
// the word or element) of the first fault. sourceName names the text in
// errors.
GrammarText readGrammarXml(const std::string& xml, const std::string& sourceName);

}  // namespace orvim
