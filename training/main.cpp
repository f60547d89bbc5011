// orvim-voice-training: the training window, or with --adapt the checks and
// adaptation of a folder of takes without one.
#include <cstring>

#include "training/AdaptCommand.h"
#include "training/TrainingWindowMain.h"

int main(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--adapt") == 0 || std::strcmp(argv[i], "--help") == 0) {
      return orvim::runAdaptCommand(argc, argv);
    }
  }
  return orvim::runTrainingWindow(argc, argv);
}
