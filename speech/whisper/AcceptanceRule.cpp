#include "speech/whisper/AcceptanceRule.h"

#include "speech/whisper/GrammarDecoder.h"

namespace orvim::whisper {

// Fitted by tools/whisper-grammar fit on whisper-grammar-bench's evidence
// (tiny.en, the measured window and beam) of the tuning corpora only: two of
// the three real speakers' digits in quiet, pink and brown noise 10 dB under
// and a second talker 10 dB lower, noise beds and silence, and synthetic
// commands of eight of the corpus maker's voices with out-of-grammar speech.
// The threshold is the one that did best there when a wrong command or a
// false accept costs two right ones (at four, a tenth more of the right
// commands was refused for two points fewer false accepts).
AcceptanceRule AcceptanceRule::fitted() {
  AcceptanceRule rule;
  rule.intercept = 5.24326;
  rule.noSpeech = -3.21264;
  rule.grammarPerToken = 0.479682;
  rule.gapPerToken = -0.544742;
  rule.agreement = 0.138238;
  rule.grammarTotal = 0.685031;
  rule.threshold = 0.798548;
  return rule;
}

double AcceptanceRule::score(const Hearing& h) const {
  return intercept + noSpeech * h.noSpeechProbability + grammarPerToken * h.grammarLogProbability +
         gapPerToken * (h.grammarLogProbability - h.freeLogProbability) + agreement * (h.agrees ? 1.0 : 0.0) +
         grammarTotal * h.grammarTotalLogProbability;
}

bool AcceptanceRule::accepts(const Hearing& h) const { return !h.words.empty() && score(h) >= threshold; }

bool AcceptanceRule::refusesWhateverTheFreeDecode(const Hearing& partial) const {
  if (partial.words.empty()) return true;
  // With a weight of the gap above zero, a less likely free decode raises the
  // score without bound.
  if (gapPerToken > 0.0) return false;
  Hearing best = partial;
  best.freeLogProbability = 0.0;
  best.agrees = agreement > 0.0;
  return score(best) < threshold;
}

}  // namespace orvim::whisper
