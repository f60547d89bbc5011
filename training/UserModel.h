#pragma once
// The acoustic model adapted to the user's voice, in the calculator's data
// folder; the calculator prefers it to the standard model while it is
// complete and valid.

#include <QString>

#include <optional>
#include <string>

#include "core/OrvimError.h"
#include "speech/pocketsphinx/RecognitionEngine.h"
#include "speech/UserModelFolder.h"

namespace orvim {

// calculatorDataDir() and userModelDir() come from UserModelFolder.h.
// Where the takes recorded for it are kept: the data folder's "takes".
QString userTakesDir();

// The user's model is there: a folder at userModelDir().
bool userModelPresent();
// Why the model folder is not usable (missing or damaged files), or nothing
// when it is complete and valid.
std::optional<OrvimError> acousticModelProblem(const std::string& modelDir);

// "Use the standard model again": removes the user's model (renamed away
// first, so the calculator never sees half a folder). True when there is
// none afterwards; else false with the reason in *error.
bool removeUserModel(QString* error = nullptr);

// The model the calculator adapts from and falls back to: the one shipped
// beside the program (programDir/model) when valid, else Debian's.
SpeechModelPaths standardModel(const std::string& programDir);

}  // namespace orvim
