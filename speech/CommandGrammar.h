#pragma once
// A command grammar read from an XML grammar file and checked against the
// speech model's dictionary: its rules as a tree, which RecognitionEngine
// compiles to the decoder's word graph. It also maps a recognised word
// sequence back onto the rules to apply display texts.
//
// Supported subset of the XML command-grammar format (element names as
// written; anything else is refused with its line):
//   <GRAMMAR>            root; attributes LANGID, WORDTYPE, LEXDELIMITER are
//                        accepted and ignored. Contains RULE elements only.
//   <RULE>               NAME (required, unique), ID (integer), TOPLEVEL
//                        ("ACTIVE" or "INACTIVE"), EXPORT (ignored). Its
//                        content is a sequence. Every top-level rule is
//                        switched on and off together (rule id 0).
//   <P>, <PHRASE>        a sequence: the words of its text (separated by
//                        white space) and its child elements in document
//                        order. DISP: the text that replaces the words this
//                        element matched in the phrase text ("all clear"
//                        shows as "AC"). MIN, MAX: repetition counts (MAX
//                        "INF" for unbounded; default 1 and 1). WEIGHT: a
//                        number above 0 and at most 1 (default 1), the
//                        prior probability of taking this element.
//   <O>, <OPT>           an optional sequence, same content as P; MIN, MAX.
//   <L>, <LIST>          alternatives: P, O, L and RULEREF children; loose
//                        words are refused.
//   <RULEREF>            NAME or REFID of another rule; no content. Rules may
//                        not refer to themselves, directly or through others.
// Every word must be in the model's dictionary, spelt as it is there.
//
// Limits: the reader refuses, naming the line, a grammar beyond them before
// it builds anything of that size. They lie far above what a command
// grammar needs (the shipped one nests elements 5 deep, 11 levels through
// its rule references, and expands to 341 states and 285 word transitions).

#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "speech/PhraseElement.h"
#include "speech/PronunciationDictionary.h"

namespace orvim {

class CommandGrammar {
public:
  struct Node {
    enum class Kind { Sequence, Alternatives, Word, RuleRef };
    Kind kind = Kind::Sequence;
    std::string word;           // Word
    std::size_t rule = 0;       // RuleRef: index into rules()
    std::vector<Node> children; // Sequence, Alternatives
    int minRepeat = 1;
    int maxRepeat = 1;          // -1: unbounded
    std::optional<std::string> display;
    // Below 1, the element is weighed down against its alternatives: said
    // sounds must fit it that much better before the decoder prefers it.
    double weight = 1.0;
  };
  struct Rule {
    std::string name;
    std::optional<int> id;
    bool topLevel = false;
    Node body;
    long long line = 0;
  };
  // The word graph the top-level rules expand to, rule references and
  // repeats written out: every phrase leads from state 0 to state 1. The
  // empty transitions come closed (each state lists every state it reaches
  // through them), so the decoder need not follow chains of them.
  struct ExpandedGraph {
    struct Arc {
      int from;
      int to;
      std::string word;
    };
    // An empty transition and the prior probability of taking it (below 1
    // where it leads into an element of WEIGHT below 1).
    struct Empty {
      int from;
      int to;
      double probability = 1.0;
      bool operator==(const Empty&) const = default;
    };
    int states = 0;
    std::vector<Arc> words;
    std::vector<Empty> nulls;
  };

  // Elements inside elements within a rule.
  static constexpr int kMaxNesting = 64;
  // Elements and rule references crossed on the way from a rule to a word,
  // the referenced rules' elements included.
  static constexpr int kMaxExpansionDepth = 128;
  // MIN and MAX (other than "INF").
  static constexpr int kMaxRepeat = 1000;
  // Words and elements in the file, and states and word transitions of the
  // word graph that the rules expand to. The decoder takes some 6 KB a
  // state: the largest graphs within the limits cost it about 160 MB and
  // 1.6 s to load (20000 alternative words).
  static constexpr long long kMaxGraphSize = 20000;
  // Empty transitions of the word graph once closed (the shipped grammar
  // has 2168).
  static constexpr long long kMaxEmptyTransitions = 50000;

  // Reads, checks and compiles the file; raises OrvimError naming the line
  // (and the word or element) of the first fault.
  static CommandGrammar loadFromFile(const std::string& path, const std::string& dictionaryPath);
  // The same for grammar text already in memory; sourceName names it in errors.
  static CommandGrammar parse(const std::string& xml, const std::string& sourceName,
                              const std::string& dictionaryPath);

  const std::vector<Rule>& rules() const { return m_rules; }
  const ExpandedGraph& graph() const { return m_graph; }
  const std::set<std::string>& words() const { return m_words; }
  const PronunciationDictionary& dictionary() const { return m_dictionary; }
  // The states and word transitions of graph() as the reader counted them
  // to judge the limits, before the graph was built: the same as the
  // built graph's, or the limits judge another graph than the one built.
  std::pair<long long, long long> countedSize() const { return m_countedSize; }

  // The elements of the phrase that the words form, with display texts
  // applied; nothing when the words are not a phrase of the grammar.
  std::optional<std::vector<PhraseElement>> elementsFor(const std::vector<std::string>& words) const;
  // The same, split into the phrases said in one breath: a top-level rule
  // that another refers to ("two to the power of three" is "two", "to the
  // power of", "three") is a phrase of its own, delivered as its own
  // recognition. One phrase for most word sequences.
  std::optional<std::vector<std::vector<PhraseElement>>> phrasesFor(const std::vector<std::string>& words) const;

private:
  std::vector<Rule> m_rules;
  ExpandedGraph m_graph;
  std::set<std::string> m_words;
  PronunciationDictionary m_dictionary;
  std::pair<long long, long long> m_countedSize;
};

}  // namespace orvim
