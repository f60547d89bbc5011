#pragma once
// Where the speech model is found, and the checks that keep the decoder's
// loaders from seeing a model folder they cannot read.

#include <optional>
#include <string>

#include "core/OrvimError.h"

namespace orvim {

struct SpeechModelPaths {
  std::string acousticModelDir;  // folder with mdef, means, variances, ...
  std::string dictionaryPath;    // CMUdict-format pronouncing dictionary

  // The model Debian's pocketsphinx-en-us installs.
  static SpeechModelPaths debianDefault();
  // The acoustic model in the model folder of programDir (Debian's
  // dictionary still applies) when one is put there and passes
  // checkAcousticModel, otherwise Debian's; none ships, so the program runs
  // on Debian's unless a packager puts one there. A model
  // folder that is there but fails the check is passed over, and what is
  // wrong with it is put into *shippedModelProblem when given.
  static SpeechModelPaths forProgram(const std::string& programDir,
                                     std::optional<OrvimError>* shippedModelProblem = nullptr);
  // The same, preferring the model adapted to the user's voice in
  // userModelDir (empty: none) when it is there and passes
  // checkAcousticModel. A user's model that is there but fails the check is
  // passed over for the model forProgram(programDir) gives, and what is
  // wrong with it goes into *modelProblem (with the shipped model's problem,
  // should it have one as well).
  static SpeechModelPaths forProgram(const std::string& programDir, const std::string& userModelDir,
                                     std::optional<OrvimError>* modelProblem);
  // Raises OrvimError unless the acoustic model folder holds the files the
  // decoder needs (ModelMissing) and each has a sound header and the size
  // its header gives (ModelDamaged). The decoder's own loaders end the
  // process on a file they cannot parse; this keeps them from seeing one.
  void checkAcousticModel() const;
  // checkAcousticModel, and the dictionary is there.
  void check() const;
};

}  // namespace orvim
