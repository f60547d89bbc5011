// orvim-voice-training: the training window, or with --adapt the checks and
// adaptation of a folder of takes without one; --phrases lists the phrases
// the window asks for, one a line (for making takes by script).
#include <cstdio>
#include <cstring>

#include "training/AdaptCommand.h"
#include "training/TrainingPhrases.h"
#include "training/TrainingWindowMain.h"

int main(int argc, char** argv) {
  if (argc == 2 && std::strcmp(argv[1], "--phrases") == 0) {
    for (const auto& phrase : orvim::trainingPhrases()) std::printf("%s\n", phrase.c_str());
    return 0;
  }
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--adapt") == 0 || std::strcmp(argv[i], "--help") == 0) {
      return orvim::runAdaptCommand(argc, argv);
    }
  }
  return orvim::runTrainingWindow(argc, argv);
}
