#pragma once
// The command phrases a speaker reads to adapt the acoustic model to their
// voice: each as the grammar writes it (before display texts), together
// covering every word of the command grammar several times, in varied
// orders, with numbers both digit by digit and as people say them.

#include <cstddef>
#include <string>
#include <vector>

namespace orvim {

const std::vector<std::string>& trainingPhrases();

// The takes a useful adaptation needs. Measured with tools/simulate-enrolment
// --takes N on two voices the shipped model hears worst (flite awb, espeak
// en-gb-scotland; about 107 test clips each): accuracy before 57.9% and
// 63.2%; after 1 take 53.3% and 65.1%, 5 takes 58.9% and 66.0%, 10 takes
// 62.6% and 71.7%, 15 takes 69.2% and 70.8%, 30 takes 69.2% and 73.6%, all 60
// 75.7% and 73.6%. From 15 on most of the gain is there; below it a model
// gains little and can hear worse than the standard one.
inline constexpr int kTakesForAUsefulModel = 15;

// "1 take", "15 takes".
std::string takesText(std::size_t count);

}  // namespace orvim
