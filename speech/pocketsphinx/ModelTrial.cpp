// orvim-model-trial ACOUSTIC_MODEL_DIR DICTIONARY: loads a PocketSphinx model
// the way the calculator does and ends. The calculator runs it before loading
// a model itself, because the library ends the whole process (exit()) on
// files it cannot parse: here that ends only this process, and the caller
// reads what happened from the exit status. 0: loaded; 3: refused with an
// error the caller's own load gives too; 2: wrong arguments; anything else,
// or a signal: the library gave up.
#include <cstdio>
#include <exception>

#include "speech/pocketsphinx/RecognitionEngine.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s ACOUSTIC_MODEL_DIR DICTIONARY\n", argv[0]);
    return 2;
  }
  try {
    orvim::RecognitionEngine engine(orvim::SpeechModelPaths{argv[1], argv[2]});
  } catch (const std::exception&) {
    return 3;
  }
  return 0;
}
