#pragma once
// The command phrases a speaker reads to adapt the acoustic model to their
// voice: each as the grammar writes it (before display texts), together
// covering every word of the command grammar several times, in varied
// orders, with numbers both digit by digit and as people say them.

#include <string>
#include <vector>

namespace orvim {

const std::vector<std::string>& trainingPhrases();

}  // namespace orvim
