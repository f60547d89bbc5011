#include "platform/speech/RejectionRule.h"

#include <limits>

namespace orvim {

RejectionRule RejectionRule::fitted() {
  RejectionRule rule;
  rule.intercept = -0.68;
  rule.scorePerFrame = 0.257;
  rule.worstWord = 0.074;
  rule.energyRange = 0.050;
  rule.agreement = 2.63;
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
         energyRange * e.energyRangeDb + agreement * (e.agreesWithFreeWords ? 1.0 : 0.0);
}

}  // namespace orvim
