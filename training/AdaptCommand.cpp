#include "training/AdaptCommand.h"

#include <cstdio>

namespace orvim {

int runAdaptCommand(int, char**) {
  std::fputs("not built yet\n", stderr);
  return 2;
}

}  // namespace orvim
