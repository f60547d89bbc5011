#include "speech/whisper/AcceptanceRule.h"

#include "speech/whisper/GrammarDecoder.h"

namespace orvim::whisper {

// Fitted by tools/whisper-grammar fit on whisper-grammar-bench's evidence
// (tiny.en, the measured window and beam) of the tuning corpora only: two of
// the three real speakers' digits in quiet, pink and brown noise 10 dB under
// and a second talker 10 dB lower, noise beds and silence, and synthetic
// commands of eight of the corpus maker's voices with out-of-grammar speech.
// The threshold is the one that did best there when a wrong command or a
// false accept costs four right ones.
AcceptanceRule AcceptanceRule::fitted() {
  AcceptanceRule rule;
  rule.intercept = 5.19086;
  rule.noSpeech = -1.99474;
  rule.grammarPerToken = 0.936926;
  rule.gapPerToken = -1.25539;
  rule.agreement = 0.141213;
  rule.grammarTotal = 0.638374;
  rule.threshold = 1.22563;
  return rule;
}

double AcceptanceRule::score(const Hearing& h) const {
  return intercept + noSpeech * h.noSpeechProbability + grammarPerToken * h.grammarLogProbability +
         gapPerToken * (h.grammarLogProbability - h.freeLogProbability) + agreement * (h.agrees ? 1.0 : 0.0) +
         grammarTotal * h.grammarTotalLogProbability;
}

bool AcceptanceRule::accepts(const Hearing& h) const { return !h.words.empty() && score(h) >= threshold; }

}  // namespace orvim::whisper
