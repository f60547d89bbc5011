#pragma once
// orvim-voice-training --adapt TAKES_DIR --out MODEL_DIR: the take checks and
// the adaptation without a window. Returns the exit code.

namespace orvim {

int runAdaptCommand(int argc, char** argv);

}  // namespace orvim
