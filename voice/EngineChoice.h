#pragma once
// Which speech engine voice input runs, and on which model. Whisper runs
// when it is asked for and its model is found: in the folder the user names
// (the --whisper-model option, else the "speech" section's "whisper-model"
// setting), else the model by name ("whisper-model-name", default
// kDefaultWhisperModel) in the model hub's download cache. Nothing is ever
// downloaded here: tools/setup.sh fetches the model into that cache. Without
// a model PocketSphinx runs, and the choice says why, for the status line.

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/SettingsStore.h"

namespace orvim {

// The hub's name of the Whisper model looked for in its cache.
inline constexpr const char* kDefaultWhisperModel = "openai/whisper-tiny.en";
// The engine run when neither option nor setting names one.
inline constexpr const char* kDefaultEngine = "whisper";
// The settings section and keys.
inline constexpr const char* kSpeechSection = "speech";
inline constexpr const char* kEngineKey = "engine";
inline constexpr const char* kWhisperModelKey = "whisper-model";
inline constexpr const char* kWhisperModelNameKey = "whisper-model-name";

// What the user asked for; an empty field is not asked.
struct EngineRequest {
  std::string engine;       // "whisper" or "pocketsphinx"
  std::string modelFolder;  // a Whisper model folder
  std::string modelName;    // a model by its hub name, looked up in the cache

  // The command line's options over the settings' values, field by field.
  // Raises std::invalid_argument for an unknown option or a missing value,
  // with the text to print.
  static EngineRequest fromArguments(const std::vector<std::string>& arguments, EngineRequest settings);
  static EngineRequest fromSettings(SettingsStore& settings, const std::string& application);
};

struct EngineChoice {
  enum class Engine { PocketSphinx, Whisper };
  Engine engine = Engine::PocketSphinx;
  std::string whisperFolder;  // Whisper: the model's folder
  std::string whisperName;    // Whisper: how the model was named, for reports
  // PocketSphinx although Whisper was asked for: why, in words.
  std::string fallbackReason;
};

// Finds a model by hub name in the download cache: its folder, or nothing.
using CachedModelFinder = std::function<std::optional<std::string>(std::string_view repoId)>;

// An unknown engine name is taken as the default, with a reason to show.
EngineChoice chooseEngine(const EngineRequest& request, const CachedModelFinder& findCached);

// "Voice runs on PocketSphinx: <reason>", what the status line shows.
std::string pocketSphinxNotice(const std::string& reason);

}  // namespace orvim
