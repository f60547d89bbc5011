// Stands in for the training window until it is built: says so and fails.
#include <cstdio>

#include "training/TrainingWindowMain.h"

namespace orvim {

int runTrainingWindow(int, char**) {
  std::fputs("the training window is not built yet\n", stderr);
  return 1;
}

}  // namespace orvim
