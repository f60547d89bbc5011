// The speech model folder's checks on any content of one of its files (the
// first byte chooses which, the rest is the file): the folder is refused with
// ModelDamaged or ModelMissing naming the file, or it passes, and then the
// decoder loads it or refuses it with an error; the decoder's library never
// ends the process over a folder the checks passed, loaded as the program
// loads one (tried in a child process first).

#include "tests/fuzz/FuzzCheck.h"

#include "core/OrvimError.h"
#include "speech/pocketsphinx/RecognitionEngine.h"
#include "speech/pocketsphinx/SpeechModelPaths.h"

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

constexpr const char* kFiles[] = {"mdef",        "means",     "variances", "transition_matrices",
                                  "feat.params", "noisedict", "sendump",   "mixture_weights"};

// One folder per file: the others linked to Debian's model, the file itself
// written by each input.
std::string folderFor(std::size_t file) {
  return std::string(orvim::fuzz::scratchFolder()) + "/model-" + std::to_string(file);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  const fs::path debian = orvim::SpeechModelPaths::debianDefault().acousticModelDir;
  for (std::size_t i = 0; i < std::size(kFiles); ++i) {
    fs::create_directories(folderFor(i));
    for (const auto& entry : fs::directory_iterator(debian)) {
      if (entry.path().filename() != kFiles[i]) fs::create_symlink(entry.path(), folderFor(i) / entry.path().filename());
    }
  }
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::size_t file = data[0] % std::size(kFiles);
  const fs::path path = fs::path(folderFor(file)) / kFiles[file];
  {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data + 1), static_cast<std::streamsize>(size - 1));
  }
  orvim::SpeechModelPaths paths = orvim::SpeechModelPaths::debianDefault();
  paths.acousticModelDir = folderFor(file);
  try {
    paths.check();
  } catch (const orvim::OrvimError& e) {
    FUZZ_CHECK(e.number() == orvim::toInt(orvim::ErrorNumber::ModelDamaged) ||
                   e.number() == orvim::toInt(orvim::ErrorNumber::ModelMissing),
               e.messageText().c_str());
    return 0;
  }
  // As the program loads a model: tried in a child first, where the
  // library may end the process (then the model is refused); in this
  // process only when the child loaded it or refused it with an error.
  if (orvim::RecognitionEngine::libraryEndsLoading(paths)) return 0;
  try {
    orvim::RecognitionEngine engine(paths);
  } catch (const orvim::OrvimError&) {
    // refused with an error the caller reports: fine
  }
  return 0;
}
