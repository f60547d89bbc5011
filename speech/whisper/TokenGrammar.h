#pragma once
// The command grammar's word graph spelt in the model's tokens: which tokens
// may follow a partial transcript so that it can still become a phrase of
// the grammar, and which grammar words a finished transcript stands for.
//
// Each grammar word is spelt as the model writes it: with its leading space
// (" five"), capitalised or without the space at the start (" Five",
// "Five"), and after a tens word also hyphenated ("twenty-five" is " twenty",
// "-", "five"). Numbers may be written as numerals ("5", "25", "305",
// "12.5", "1,000"): a numeral stands for the words people say for it
// ("twenty five", "three hundred and five") where the grammar has them at
// that place, else for its digits said one by one, which have the same
// keypad meaning. With symbols on, "+", "-", "×", "*", "/", "÷", "=" and "%"
// stand for their words; with punctuation on, ".", "?", "!" and "..." may
// end a phrase. The end of text may follow only a whole phrase.
//
// It does not score anything: the search that walks it weighs the tokens.

#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "speech/CommandGrammar.h"
#include "speech/whisper/WhisperModel.h"

namespace orvim::whisper {

class TokenGrammar {
public:
  struct Options {
    // Operator symbols stand for their words ("5 + 3 =").
    bool symbols = true;
    // End punctuation may close a phrase ("Five plus three equals.").
    bool punctuation = true;
    // How much the grammar's own weights (the probabilities of its empty
    // transitions) count, as log-probabilities beside the model's: 0 not
    // at all.
    double priorScale = 0.0;
  };

  // Where a partial transcript stands. A value: copy it to branch.
  struct Point {
    // A grammar state the words so far lead to, with the grammar's weight of
    // the way there and the words (ids into words()) taken.
    struct Position {
      int state = 0;
      double prior = 0.0;
      std::vector<int> words;
    };
    std::vector<Position> positions;  // by state
    int node = -1;                    // in the spelling trie: a word being written
    std::string numeral;              // a numeral being written
    bool started = false;             // a word has been written
    bool ended = false;               // end punctuation has been written
    bool finished = false;            // the end of text has been written
    int lastWord = -1;
  };

  TokenGrammar(const CommandGrammar::ExpandedGraph& graph, const Tokenizer& tokenizer, int endOfText,
               Options options);
  ~TokenGrammar();
  TokenGrammar(const TokenGrammar&) = delete;
  TokenGrammar& operator=(const TokenGrammar&) = delete;

  Point start() const;
  // The tokens that may follow (the end of text among them where the
  // transcript is a whole phrase), each once, into out (cleared first).
  void allowed(const Point& point, std::vector<int>& out) const;
  // The point after token, or nothing when the token may not follow.
  std::optional<Point> advance(const Point& point, int token) const;

  // The grammar's words of a finished point (one that took the end of
  // text), and the grammar's weight of them.
  struct Words {
    std::vector<std::string> words;
    double prior = 0.0;
  };
  std::optional<Words> wordsOf(const Point& finished) const;
  // The words a whole token sequence (ending with the end of text) spells,
  // or nothing when it spells no phrase of the grammar.
  std::optional<Words> follow(std::span<const int> tokens) const;

  // The grammar's words, by id.
  const std::vector<std::string>& words() const;

private:
  struct Impl;
  std::unique_ptr<Impl> m_impl;
};

// The word sequences a numeral stands for: as people say it first ("305":
// "three hundred and five", "three hundred five"), then digit by digit
// ("three zero five"); nothing for a malformed numeral. Whole numbers from
// 10 to 999,999 have spoken readings; a fraction is read "point" and digits.
std::vector<std::vector<std::string>> numeralReadings(const std::string& numeral);

}  // namespace orvim::whisper
