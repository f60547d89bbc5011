#pragma once
// Decides whether a grammar-held hearing is a command to run or sound to
// ignore, from the model's own evidence: a logistic score over the
// no-speech probability, the grammar-held result's log-probability per token
// and in all, its gap to the free decode's per token, and whether the free
// decode spells the same phrase. The weights are fitted (tools/whisper-grammar
// fit) on tuning recordings only. It does not decode anything.

namespace orvim::whisper {

struct Hearing;

struct AcceptanceRule {
  double intercept = 0.0;
  double noSpeech = 0.0;
  double grammarPerToken = 0.0;
  double gapPerToken = 0.0;  // grammar-held per token minus free per token
  double agreement = 0.0;
  double grammarTotal = 0.0;
  double threshold = 0.0;  // accept when the score reaches it

  // The rule the program ships with, fitted on tiny.en's evidence.
  static AcceptanceRule fitted();

  double score(const Hearing& hearing) const;
  // Never for a hearing without words.
  bool accepts(const Hearing& hearing) const;
  // A hearing whose free decode is still to come can only be refused: no
  // free log-probability (at most 0) or agreement can lift its score to the
  // threshold. The other evidence must be in it.
  bool refusesWhateverTheFreeDecode(const Hearing& partial) const;
};

}  // namespace orvim::whisper
