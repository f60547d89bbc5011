#pragma once
// The training window's program: started by orvim-voice-training without
// arguments; returns the exit code.

namespace orvim {

int runTrainingWindow(int argc, char** argv);

}  // namespace orvim
