#include "platform/speech/RejectionRule.h"

#include <limits>

namespace orvim {

RejectionRule RejectionRule::fitted() {
  // tools/fit-rejection on the evidence of the seed-1 tuning corpus (448
  // clips, 17 voices, five conditions); the threshold is the lowest that kept
  // wrong commands under 3% there.
  RejectionRule rule;
  rule.intercept = 2.7778;
  rule.scorePerFrame = 0.1203;
  rule.worstWord = 0.0637;
  rule.energyRange = 0.0141;
  rule.agreement = 0.7943;
  rule.freeWordDistance = -0.4848;
  rule.threshold = 1.4;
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
         freeWordDistance * e.freeWordDistance;
}

}  // namespace orvim
