#include "platform/speech/RejectionRule.h"

#include <algorithm>
#include <limits>

namespace orvim {

RejectionRule RejectionRule::fitted() {
  // tools/fit-rejection on the evidence of the seed-1 tuning corpus (448
  // clips, 17 voices, five conditions) decoded with the adapted model of
  // voice/model; the threshold is the lowest that kept wrong commands near
  // 1.5% there (0.75 gave 2.3%, 0.5 3.1%).
  RejectionRule rule;
  rule.intercept = 3.2205;
  rule.scorePerFrame = 0.2075;
  rule.worstWord = 0.0466;
  rule.energyRange = 0.0011;
  rule.agreement = 0.2952;
  rule.freeWordDistance = -1.6347;
  rule.nbestGap = 0.3312;
  // No misheard utterance of the tuning corpora had a gap of exactly 0;
  // nearly every "two" said alone had.
  rule.soundAlikeGap = RecognitionEvidence::kNbestGapCap;
  rule.threshold = 1.0;
  rule.splitOffset = -1.0;
  // The grammar's phrases that act on the window. The offset was chosen on
  // the tuning corpus as the lowest that let no misheard one through there.
  rule.strictOffset = 0.0;
  rule.strictPhrases = {"toggle", "save colors", "exit"};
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
