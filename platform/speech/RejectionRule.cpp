#include "platform/speech/RejectionRule.h"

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
  rule.threshold = 1.0;
  return rule;
}

RejectionRule RejectionRule::acceptAll() {
  RejectionRule rule;
  rule.threshold = -std::numeric_limits<double>::infinity();
  return rule;
}

double RejectionRule::score(const RecognitionEvidence& e) const {
  return intercept + scorePerFrame * e.scorePerFrame + worstWord * e.worstWord +
         energyRange * e.energyRangeDb + agreement * (e.agreesWithFreeWords ? 1.0 : 0.0) +
         freeWordDistance * e.freeWordDistance + nbestGap * e.nbestGap;
}

}  // namespace orvim
