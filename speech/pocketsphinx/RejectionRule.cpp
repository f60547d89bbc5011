#include "speech/pocketsphinx/RejectionRule.h"

#include "speech/SpeechEngine.h"

#include <algorithm>
#include <limits>

namespace orvim {

RejectionRule RejectionRule::fitted() {
  // tools/fit-rejection on the evidence of the seed-1 tuning corpora (448
  // clips of commands said digit by digit and 1890 of natural phrasings: 18
  // voices, five conditions) decoded with the shipped grammar and the model
  // adapted to those voices that the program shipped then; it runs Debian's
  // model now, which measured better on real voices. The threshold is the lowest at which no
  // more misheard utterances of the digit-by-digit tuning corpus got through
  // than with the rule fitted before the grammar learnt natural phrasings
  // (20); it kept 10 more right ones there, 315 of 342.
  RejectionRule rule;
  rule.intercept = 3.5995;
  rule.scorePerFrame = 0.2518;
  rule.worstWord = 0.0236;
  rule.energyRange = 0.0081;
  rule.agreement = 0.3176;
  rule.freeWordDistance = -2.3497;
  rule.nbestGap = 0.0221;
  // No misheard utterance of the tuning corpora had a gap of exactly 0;
  // nearly every "two" said alone had.
  rule.soundAlikeGap = RecognitionEvidence::kNbestGapCap;
  rule.threshold = 0.25;
  rule.splitOffset = -1.0;
  // The grammar's phrases that act on the window. No misheard one of the
  // tuning corpora scored above -0.3, well below the threshold, so they need
  // no offset of their own.
  rule.strictOffset = 0.0;
  rule.strictPhrases = windowActionPhrases();
  return rule;
}

RejectionRule RejectionRule::acceptAll() {
  RejectionRule rule;
  rule.threshold = -std::numeric_limits<double>::infinity();
  return rule;
}

double RejectionRule::combine(const RecognitionEvidence& e, double agreesValue, double distanceValue,
                              double gapValue) const {
  return intercept + scorePerFrame * e.scorePerFrame + worstWord * e.worstWord +
         energyRange * e.energyRangeDb + agreement * agreesValue + freeWordDistance * distanceValue +
         nbestGap * gapValue;
}

double RejectionRule::score(const RecognitionEvidence& e) const {
  return combine(e, e.agreesWithFreeWords ? 1.0 : 0.0, e.freeWordDistance, gapOf(e));
}

double RejectionRule::gapOf(const RecognitionEvidence& e) const {
  // Only ever in the utterance's favour: a rival that sounds the same costs
  // nothing, it earns nothing either.
  return e.nbestGap <= 0.0 && nbestGap * soundAlikeGap > 0.0 ? soundAlikeGap : e.nbestGap;
}

double RejectionRule::upperBound(const RecognitionEvidence& e, bool freeWordsKnown, bool nbestGapKnown) const {
  double agrees = e.agreesWithFreeWords ? 1.0 : 0.0;
  double distance = e.freeWordDistance;
  if (!freeWordsKnown) {
    agrees = agreement > 0.0 ? 1.0 : 0.0;
    // The distance is 0 or more, with no upper limit (the free words may be
    // any number): a positive weight leaves the score unbounded.
    if (freeWordDistance > 0.0) return std::numeric_limits<double>::infinity();
    distance = 0.0;
  }
  const double lowestGap = std::min(0.0, soundAlikeGap);
  const double highestGap = std::max(RecognitionEvidence::kNbestGapCap, soundAlikeGap);
  const double gap = nbestGapKnown ? gapOf(e) : (nbestGap > 0.0 ? highestGap : lowestGap);
  return combine(e, agrees, distance, gap);
}

}  // namespace orvim
