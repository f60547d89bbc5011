#pragma once
// Whisper held to the command grammar: only token sequences that spell a
// phrase of the grammar can come out (number phrases may also be spelt in
// numerals where the keypad meaning is the same), and a rejection rule on
// the model's own evidence decides whether the phrase was said at all.

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "speech/CommandGrammar.h"
#include "speech/whisper/WhisperModel.h"

namespace orvim::whisper {

// What one utterance was heard as.
struct Hearing {
  // The rule's verdict: the words are to be run.
  bool accepted = false;
  // The grammar's words of the best grammar-held hypothesis, spelt as in the
  // grammar file (empty when nothing in the grammar fits at all).
  std::vector<std::string> words;
  // The rejection rule's score; accepted when it reaches the threshold.
  double score = 0.0;
  // The evidence the rule weighs.
  double noSpeechProbability = 0.0;
  double grammarLogProbability = 0.0;  // per token, of the grammar-held result
  double freeLogProbability = 0.0;     // per token, of the unconstrained decode
  std::string freeText;                // what the model wrote unconstrained
  int windowFrames = 0;                // 10 ms frames the encoder saw
};

class GrammarDecoder {
public:
  GrammarDecoder(std::shared_ptr<const Model> model, const CommandGrammar& grammar);
  ~GrammarDecoder();
  GrammarDecoder(const GrammarDecoder&) = delete;
  GrammarDecoder& operator=(const GrammarDecoder&) = delete;

  // One utterance, 16 kHz mono, as cut by the endpointer. Holds no state
  // between calls: each utterance is heard as if it were the first.
  Hearing hear(std::span<const std::int16_t> samples) const;

private:
  struct Impl;
  std::unique_ptr<Impl> m_impl;
};

}  // namespace orvim::whisper
