#pragma once
// Decides whether a decoded utterance is a command or sound to ignore. The
// grammar maps any sound onto some phrase and the decoder gives no usable
// confidence in grammar mode, so the decision is a logistic rule over the
// evidence of RecognitionEngine. The weights were fitted on a tuning corpus
// of synthesised commands, near misses, out-of-grammar speech and noise.

#include <string>
#include <vector>

#include "speech/pocketsphinx/RecognitionEvidence.h"

namespace orvim {

struct RejectionRule {
  double intercept = 0.0;
  double scorePerFrame = 0.0;
  double worstWord = 0.0;
  double energyRange = 0.0;
  double agreement = 0.0;
  double freeWordDistance = 0.0;
  double nbestGap = 0.0;
  // A rival phrase whose path scores exactly as the best one is made of
  // words that sound the same ("two" alone and the "to" that begins "to the
  // power of"): sound cannot tell them apart, so it is no sign of doubt, and
  // a gap of 0 counts as this much instead (the cap: no rival of other
  // sound) when that scores higher.
  double soundAlikeGap = 0.0;
  double threshold = 0.0;  // accept when the score reaches it
  // Speech longer than the longest utterance comes in pieces cut at a pause;
  // a piece that begins or ends inside the speech scores lower than a whole
  // utterance of the same words, so it is judged at the threshold moved by
  // this much: the first piece always, a later one when the piece before it
  // was accepted.
  double splitOffset = 0.0;
  // Phrases whose action cannot be undone with a key (closing the program,
  // saving, sliding the trays out) need the threshold moved by this much.
  double strictOffset = 0.0;
  std::vector<std::string> strictPhrases;

  // The rule the program ships with.
  static RejectionRule fitted();
  // Accepts everything the grammar matched (for measurements).
  static RejectionRule acceptAll();

  double score(const RecognitionEvidence& evidence) const;
  bool accepts(const RecognitionEvidence& evidence) const { return score(evidence) >= threshold; }

  // The highest score the evidence can still reach while some of it is
  // unknown: the free word loop's (agreement and distance) unless
  // freeWordsKnown, the n-best gap unless nbestGapKnown. Each unknown takes
  // the value most favourable to acceptance that it can have (agreement or
  // not; a distance of 0, or no bound at all when its weight is positive; a
  // gap of 0 or the cap). Never below score() of any completion of the
  // evidence, with the same rounding: when it is below the threshold, no
  // completion is accepted.
  double upperBound(const RecognitionEvidence& evidence, bool freeWordsKnown, bool nbestGapKnown) const;

private:
  // The n-best gap as the score counts it.
  double gapOf(const RecognitionEvidence& evidence) const;
  // The score with the terms of the later passes given as values, so that
  // score() and upperBound() add the same terms in the same order.
  double combine(const RecognitionEvidence& evidence, double agreesValue, double distanceValue,
                 double gapValue) const;
};

}  // namespace orvim
