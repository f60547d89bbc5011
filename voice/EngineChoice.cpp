/*
 * Settles the speech engine in two stages: the settings fill a request that the command line then
 * overrides, and chooseEngine tests the result against the disk and the model cache. Bad options
 * throw, while an engine or model that cannot be used gives PocketSphinx with a reason. Engine
 * names are checked only in chooseEngine, so a misspelt one passes through both request builders.
 */
#include "voice/EngineChoice.h"

#include <filesystem>
#include <stdexcept>

namespace orvim {

EngineRequest EngineRequest::fromSettings(SettingsStore& settings, const std::string& application) {
  EngineRequest request;
  request.engine = settings.read(application, kSpeechSection, kEngineKey);
  request.modelFolder = settings.read(application, kSpeechSection, kWhisperModelKey);
  request.modelName = settings.read(application, kSpeechSection, kWhisperModelNameKey);
  return request;
}

EngineRequest EngineRequest::fromArguments(const std::vector<std::string>& arguments, EngineRequest request) {
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    const std::string& a = arguments[i];
    // Advances i onto the value, so the loop's own step then reaches the next option: for
    // "--engine whisper" i goes from 0 to 1 here, then to 2.
    const auto value = [&]() -> std::string {
      if (i + 1 >= arguments.size() || arguments[i + 1].empty()) {
        throw std::invalid_argument(a + " needs a value");
      }
      return arguments[++i];
    };
    if (a == "--engine") {
      request.engine = value();
    } else if (a == "--whisper-model") {
      // A folder named on the command line wins over a name in the
      // settings as well as over a folder there.
      request.modelFolder = value();
      request.modelName.clear();
    } else if (a == "--whisper-model-name") {
      request.modelName = value();
      // A folder left in place would be tried first in chooseEngine and hide this name, so the
      // later of the two options wins.
      request.modelFolder.clear();
    } else {
      throw std::invalid_argument("unknown option " + a);
    }
  }
  return request;
}

EngineChoice chooseEngine(const EngineRequest& request, const CachedModelFinder& findCached) {
  EngineChoice choice;
  const std::string engine = request.engine.empty() ? std::string(kDefaultEngine) : request.engine;
  // The default choice is already PocketSphinx; its empty reason means it was asked for.
  if (engine == "pocketsphinx") return choice;
  if (engine != "whisper") {
    choice.fallbackReason = "the speech engine \"" + engine + "\" is unknown (whisper or pocketsphinx)";
    return choice;
  }
  if (!request.modelFolder.empty()) {
    // With an error code, a path that can't be examined gives false instead of throwing. The cache
    // is not tried after a failed folder.
    std::error_code error;
    if (!std::filesystem::is_directory(request.modelFolder, error)) {
      choice.fallbackReason = "the Whisper model folder " + request.modelFolder + " does not exist";
      return choice;
    }
    choice.engine = EngineChoice::Engine::Whisper;
    choice.whisperFolder = request.modelFolder;
    choice.whisperName = request.modelFolder;
    return choice;
  }
  const std::string name = request.modelName.empty() ? std::string(kDefaultWhisperModel) : request.modelName;
  // Calling an empty finder would throw, so it counts as nothing found.
  const std::optional<std::string> found = findCached ? findCached(name) : std::nullopt;
  if (!found) {
    choice.fallbackReason = "no Whisper model " + name + " was found (tools/setup.sh downloads it)";
    return choice;
  }
  choice.engine = EngineChoice::Engine::Whisper;
  choice.whisperFolder = *found;
  choice.whisperName = name;
  return choice;
}

std::string pocketSphinxNotice(const std::string& reason) { return "Voice runs on PocketSphinx: " + reason; }

}  // namespace orvim
