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
#include "speech/whisper/AcceptanceRule.h"
#include "speech/whisper/TokenGrammar.h"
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
  // Log-probabilities count the end of text as a token; the grammar-held
  // ones are taken under the same suppression as the free decode's.
  double grammarLogProbability = 0.0;  // per token, of the grammar-held result
  double grammarTotalLogProbability = 0.0;
  double freeLogProbability = 0.0;     // per token, of the unconstrained decode
  std::string freeText;                // what the model wrote unconstrained
  // The free decode spells a phrase of the grammar, and the same phrase texts
  // as the grammar-held result.
  bool agrees = false;
  int windowFrames = 0;                // 10 ms frames the encoder saw
};

// How the decoder searches; the defaults are the measured choices.
struct GrammarDecoderOptions {
  // Hypotheses kept at each token.
  int beamWidth = 4;
  // The encoder sees the utterance and this much after it (zeros), and at
  // least minWindowFrames in all, not a 30 s window; the encoder's time
  // grows with the window. With shorter windows tiny.en repeats what was
  // said ("one" heard as "one one"). On the tuning speakers' digits (quiet,
  // pink noise and a second talker 10 dB under) 8 s heard as many right as
  // 10 s within a point in 0.8 of the time, 6 s lost 6 points in quiet and
  // 5 s 14; but through the whole pipeline 8 s made the slowest commands
  // slower (p95), so the window stays at 10 s. 30 s was worse than 10 s.
  double windowMarginSeconds = 0.5;
  int minWindowFrames = 1000;
  // Tokens written at most by the grammar-held search, and by the free
  // decode (which also stops 4 tokens after the length of the grammar-held
  // result).
  int maxTokens = 24;
  int freeMaxTokens = 16;
  TokenGrammar::Options spelling;
  AcceptanceRule rule = AcceptanceRule::fitted();
  // Run the free decode even where the rule refuses the hearing whatever it
  // gives (for benches that write every clip's evidence for a refit).
  bool fullEvidence = false;
};

class GrammarDecoder {
public:
  GrammarDecoder(std::shared_ptr<const Model> model, const CommandGrammar& grammar,
                 GrammarDecoderOptions options = {});
  ~GrammarDecoder();
  GrammarDecoder(const GrammarDecoder&) = delete;
  GrammarDecoder& operator=(const GrammarDecoder&) = delete;

  // One utterance, 16 kHz mono, as cut by the endpointer. Holds no state
  // between calls: each utterance is heard as if it were the first.
  Hearing hear(std::span<const std::int16_t> samples) const;
  // The same for samples in [-1, 1].
  Hearing hear(std::span<const float> samples) const;

  // The 10 ms frames the encoder sees for an utterance of so many samples.
  int windowFrames(std::size_t samples) const;

private:
  struct Impl;
  std::unique_ptr<Impl> m_impl;
};

}  // namespace orvim::whisper
