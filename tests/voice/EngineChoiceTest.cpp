// Which engine voice input runs: what the options and settings ask for, the
// model found or not, and PocketSphinx in Whisper's place, with the reason
// for the status line, when the Whisper model cannot be used.

#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <QTest>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/OrvimError.h"
#include "speech/whisper/ModelCache.h"
#include "speech/whisper/WhisperEngine.h"
#include "speech/whisper/WhisperModel.h"
#include "tests/support/FakeServices.h"
#include "tests/support/QuietVoice.h"
#include "voice/EngineChoice.h"
#include "voice/VoiceInput.h"

using namespace orvim;

namespace {

// A hub cache that holds the given models, each in a folder named after it.
CachedModelFinder cacheHolding(std::vector<std::string> names) {
  // The closure owns the list, so the finder stays valid after the argument is gone. The match is
  // exact, and the path it returns need not exist on disk: "openai/whisper-base.en" gives
  // "/cache/openai/whisper-base.en".
  return [names = std::move(names)](std::string_view repo) -> std::optional<std::string> {
    for (const auto& n : names) {
      if (n == repo) return "/cache/" + n;
    }
    return std::nullopt;
  };
}

struct ChoiceCase {
  const char* name;
  // Filled in the order engine, model folder, model name. An empty string leaves that part unasked
  // for.
  EngineRequest request;
  std::vector<std::string> cached;
  EngineChoice::Engine engine;
  std::string folder;          // Whisper's, when it runs
  std::string reasonContains;  // PocketSphinx's reason; empty: none
};

TEST(EngineChoice, FollowsTheRequestAndTheModelsFound) {
  // A folder that exists on the machine running the test, because a folder asked for by path is
  // looked up on disk and not through the finder.
  const std::string existing = std::filesystem::temp_directory_path().string();
  const ChoiceCase cases[] = {
      {"Whisper's default model cached", {"whisper", "", ""}, {kDefaultWhisperModel}, EngineChoice::Engine::Whisper,
       std::string("/cache/") + kDefaultWhisperModel, ""},
      {"nothing cached", {"whisper", "", ""}, {}, EngineChoice::Engine::PocketSphinx, "",
       std::string("no Whisper model ") + kDefaultWhisperModel + " was found"},
      {"a model by name", {"whisper", "", "openai/whisper-base.en"}, {kDefaultWhisperModel, "openai/whisper-base.en"},
       EngineChoice::Engine::Whisper, "/cache/openai/whisper-base.en", ""},
      {"a folder named", {"whisper", existing, ""}, {kDefaultWhisperModel}, EngineChoice::Engine::Whisper, existing, ""},
      {"a folder that is not there", {"whisper", "/nonexistent/whisper", ""}, {kDefaultWhisperModel},
       EngineChoice::Engine::PocketSphinx, "", "the Whisper model folder /nonexistent/whisper does not exist"},
      {"PocketSphinx asked for", {"pocketsphinx", "", ""}, {kDefaultWhisperModel}, EngineChoice::Engine::PocketSphinx,
       "", ""},
      {"an unknown engine", {"julius", "", ""}, {kDefaultWhisperModel}, EngineChoice::Engine::PocketSphinx, "",
       "\"julius\" is unknown"},
  };
  // The row that asks for a model by name caches the default model too, so taking the default
  // regardless of the name would fail there.
  for (const ChoiceCase& c : cases) {
    SCOPED_TRACE(c.name);
    const EngineChoice choice = chooseEngine(c.request, cacheHolding(c.cached));
    // Asked for nothing, the default engine runs on the same terms.
    EngineRequest unnamed = c.request;
    // Only rows that ask for the default engine by name are changed. For the others the comparison
    // below repeats the same request.
    if (unnamed.engine == kDefaultEngine) unnamed.engine.clear();
    EXPECT_EQ(chooseEngine(unnamed, cacheHolding(c.cached)).engine, choice.engine);
    EXPECT_EQ(choice.engine, c.engine);
    EXPECT_EQ(choice.whisperFolder, c.folder);
    // An empty expectation needs its own branch: find("") succeeds at position 0 in any string, so
    // the substring check would pass whatever the reason said.
    if (c.reasonContains.empty()) {
      EXPECT_EQ(choice.fallbackReason, "");
    } else {
      EXPECT_NE(choice.fallbackReason.find(c.reasonContains), std::string::npos) << choice.fallbackReason;
    }
  }
}

TEST(EngineChoice, TheCommandLineWinsOverTheSettings) {
  test::MemorySettingsStore settings;
  settings.writeAll("Orvim", {{kSpeechSection, kEngineKey, "pocketsphinx"},
                              {kSpeechSection, kWhisperModelNameKey, "openai/whisper-small"}});
  const EngineRequest stored = EngineRequest::fromSettings(settings, "Orvim");
  EXPECT_EQ(stored.engine, "pocketsphinx");
  EXPECT_EQ(stored.modelName, "openai/whisper-small");
  EXPECT_EQ(stored.modelFolder, "");

  // With no arguments the stored values come through unchanged, so the settings act as defaults
  // beneath the command line.
  const EngineRequest none = EngineRequest::fromArguments({}, stored);
  EXPECT_EQ(none.engine, "pocketsphinx");
  EXPECT_EQ(none.modelName, "openai/whisper-small");
  // A folder on the command line replaces the name stored as well.
  const EngineRequest given = EngineRequest::fromArguments({"--engine", "whisper", "--whisper-model", "/models/w"}, stored);
  EXPECT_EQ(given.engine, "whisper");
  EXPECT_EQ(given.modelFolder, "/models/w");
  EXPECT_EQ(given.modelName, "");

  // An option without its value, an option with an empty value and an option that is not known are
  // each refused with an exception.
  for (const std::vector<std::string>& bad : std::vector<std::vector<std::string>>{
           {"--whisper-model"}, {"--engine", ""}, {"--verbose"}}) {
    EXPECT_THROW(EngineRequest::fromArguments(bad, stored), std::invalid_argument);
  }
}

// A Whisper engine whose model folder is broken, as Model::load reports it.
std::unique_ptr<SpeechEngine> brokenWhisper(const std::string&) {
  // The factory fails by throwing, not by returning null. The exception's text must reach the user
  // unchanged, since the notice expected below ends with exactly these words.
  throw whisper::ModelError("model.safetensors: tensor model.encoder.conv1.weight runs past the end of the file");
}

// Builds the choice by hand instead of through chooseEngine, which would turn down a folder that
// is not on disk. That way the failure comes from making the engine, not from choosing it.
EngineChoice whisperAt(const std::string& folder) {
  EngineChoice choice;
  choice.engine = EngineChoice::Engine::Whisper;
  choice.whisperFolder = folder;
  choice.whisperName = "openai/whisper-tiny.en";
  return choice;
}

// The signal handlers append to the fixture's vectors, which outlive the VoiceInput created in
// each call. A test that calls startAndWait more than once must clear them in between, or the wait
// ends at once on old entries.
class VoiceEngine : public ::testing::Test {
protected:
  // Starts voice input and waits until its engine is loaded; the status
  // line's text (empty: nothing to say).
  std::string startAndWait(VoiceInputSettings settings) {
    VoiceInput voice(messages, std::move(settings));
    // Both handlers are connected before startUp, so a signal sent early is not missed.
    // Description and notice are stored together, so the two vectors keep the same length.
    QObject::connect(&voice, &VoiceInput::engineLoaded, [this](const std::string& description, const std::string& notice) {
      descriptions.push_back(description);
      notices.push_back(notice);
    });
    QObject::connect(&voice, &VoiceInput::startUpFailed, [this](const OrvimError& e) { failures.push_back(e.messageText()); });
    voice.startUp(ORVIM_GRAMMAR_DIR);
    // Runs the event loop until either signal has arrived. The 30 seconds are an upper limit, not
    // a delay, and running out of time fails the test without leaving the function.
    EXPECT_TRUE(QTest::qWaitFor([this] { return !descriptions.empty() || !failures.empty(); }, 30000));
    // "(none)" means that no engine was loaded, while an empty string means one was loaded with
    // nothing to report. Tests expecting "" therefore also prove that loading finished.
    return notices.empty() ? std::string("(none)") : notices.front();
  }
  test::ScriptedMessageBox messages;
  std::vector<std::string> descriptions;
  std::vector<std::string> notices;
  std::vector<std::string> failures;
};

TEST_F(VoiceEngine, ABrokenWhisperModelIsReportedInWordsAndPocketSphinxRuns) {
  VoiceInputSettings settings = test::quietVoice();
  settings.engine = whisperAt("/models/broken");
  settings.makeWhisper = brokenWhisper;
  const std::string notice = startAndWait(std::move(settings));
  EXPECT_EQ(notice,
            "Voice runs on PocketSphinx: the Whisper model openai/whisper-tiny.en cannot be used: "
            "model.safetensors: tensor model.encoder.conv1.weight runs past the end of the file");
  ASSERT_EQ(descriptions.size(), 1u);
  // rfind with start position 0 can match only at the beginning, so this is a "starts with" check.
  // The size assertion before it guards the index.
  EXPECT_EQ(descriptions[0].rfind("PocketSphinx", 0), 0u) << descriptions[0];
  EXPECT_TRUE(failures.empty());
  EXPECT_TRUE(messages.shown.empty());
}

TEST_F(VoiceEngine, NoModelFoundIsSaidAndPocketSphinxRuns) {
  VoiceInputSettings settings = test::quietVoice();
  settings.engine = chooseEngine({"whisper", "", ""}, cacheHolding({}));
  // Fails the test if it is called at all. ADD_FAILURE does not leave the function, so a return
  // value is still needed.
  settings.makeWhisper = [](const std::string&) -> std::unique_ptr<SpeechEngine> {
    ADD_FAILURE() << "no model was found, none may be loaded";
    return nullptr;
  };
  EXPECT_EQ(startAndWait(std::move(settings)),
            pocketSphinxNotice(std::string("no Whisper model ") + kDefaultWhisperModel +
                               " was found (tools/setup.sh downloads it)"));
  ASSERT_EQ(descriptions.size(), 1u);
  EXPECT_EQ(descriptions[0].rfind("PocketSphinx", 0), 0u) << descriptions[0];
}

TEST_F(VoiceEngine, PocketSphinxAskedForRunsWithNothingToSay) {
  EXPECT_EQ(startAndWait(test::quietVoice()), "");
  ASSERT_EQ(descriptions.size(), 1u);
  EXPECT_EQ(descriptions[0].rfind("PocketSphinx", 0), 0u) << descriptions[0];
}

// The default model by name in a hub cache laid out as the hub's client
// lays it out (refs/main naming a snapshot), made from the files of the real
// one (tools/setup.sh fetches it) with one of them damaged: the lookup finds
// the snapshot, the model's own loader refuses it in words naming the file,
// and PocketSphinx runs with that reason. Undamaged, Whisper runs.
TEST_F(VoiceEngine, ADamagedModelInTheHubCacheLeavesPocketSphinxRunningWithTheReason) {
  namespace fs = std::filesystem;
  // Looked up before HF_HUB_CACHE is pointed at the temporary cache, so this is the real model's
  // folder.
  const std::string real = whisper::findCachedModel(kDefaultWhisperModel).value_or("");
  ASSERT_FALSE(real.empty()) << kDefaultWhisperModel << " is not in the hub cache: tools/setup.sh fetches it";
  // The file passed in is a link to the real model. Its head is read through the link first, then
  // the link is removed and a plain file takes its place. Without the removal the output stream
  // would follow the link and cut the real weights short.
  const auto truncate = [](const fs::path& file, std::size_t bytes) {
    std::string head(bytes, '\0');
    std::ifstream(fs::canonical(file), std::ios::binary).read(head.data(), static_cast<std::streamsize>(bytes));
    fs::remove(file);
    std::ofstream(file, std::ios::binary) << head;
  };
  const auto write = [](const fs::path& file, const std::string& text) {
    // Removes the link first for the same reason, to keep the real file from being overwritten.
    // Removing a file that is absent is no error, so this also works when the model lacks it.
    fs::remove(file);
    std::ofstream(file, std::ios::binary) << text;
  };
  struct Damage {
    const char* name;
    std::function<void(const fs::path&)> apply;
    const char* named;  // the file the reason must name; nullptr: Whisper runs
  };
  const Damage damages[] = {
      {"none", [](const fs::path&) {}, nullptr},
      {"weights cut short", [&](const fs::path& s) { truncate(s / "model.safetensors", 4096); }, "model.safetensors"},
      {"weights missing", [](const fs::path& s) { fs::remove(s / "model.safetensors"); }, "model.safetensors"},
      {"config.json of another shape", [&](const fs::path& s) { write(s / "config.json", "[1, 2, 3]"); }, "config.json"},
      {"tokenizer not JSON",
       [&](const fs::path& s) {
         // Both files are spoiled, so neither can stand in for the other. The reason may name
         // either one, hence the expected ".json".
         write(s / "tokenizer.json", "not json");
         write(s / "vocab.json", "not json");
       },
       ".json"},
  };
  for (const Damage& d : damages) {
    SCOPED_TRACE(d.name);
    // Results of the previous damage would end the next wait immediately and supply a stale
    // notice.
    descriptions.clear();
    notices.clear();
    failures.clear();
    QTemporaryDir cache;
    ASSERT_TRUE(cache.isValid());
    // The folder name spells out the default model's id with "--" for the slash. It has to change
    // along with kDefaultWhisperModel, or the lookup finds nothing and the engine assertion below
    // fails.
    const fs::path repo = fs::path(cache.path().toStdString()) / "models--openai--whisper-tiny.en";
    const fs::path snapshot = repo / "snapshots" / "0123abcd";
    fs::create_directories(snapshot);
    fs::create_directories(repo / "refs");
    // The text must equal the snapshot folder's name, with no newline added. The temporary stream
    // closes at the end of the statement, so the file is complete before the lookup reads it.
    std::ofstream(repo / "refs" / "main") << "0123abcd";
    for (const auto& entry : fs::directory_iterator(real)) {
      // Links spare a copy of the weights. Each target is resolved to an absolute path first,
      // because an entry that is itself a relative link would not resolve from the new folder.
      fs::create_symlink(fs::canonical(entry.path()), snapshot / entry.path().filename());
    }
    d.apply(snapshot);

    const char* before = std::getenv("HF_HUB_CACHE");
    // Copied because setenv may invalidate the pointer from getenv. Afterwards the pointer is only
    // tested for null, which tells an unset variable from an empty one.
    const std::string saved = before ? before : "";
    ::setenv("HF_HUB_CACHE", cache.path().toUtf8().constData(), 1);
    const EngineChoice choice = chooseEngine({"whisper", "", ""}, [](std::string_view repoId) {
      return whisper::findCachedModel(repoId);
    });
    // Restored before the assertion below, which can leave the test early. The lookup alone needs
    // the variable, since the choice already holds the folder's path.
    if (before) ::setenv("HF_HUB_CACHE", saved.c_str(), 1); else ::unsetenv("HF_HUB_CACHE");
    // Whisper is chosen even for the damaged snapshots: choosing only finds the folder, and the
    // damage shows when the engine is made.
    ASSERT_EQ(choice.engine, EngineChoice::Engine::Whisper) << choice.fallbackReason;
    EXPECT_EQ(fs::path(choice.whisperFolder), snapshot);

    VoiceInputSettings settings = test::quietVoice();
    settings.engine = choice;
    // As the program makes it.
    settings.makeWhisper = [name = choice.whisperName](const std::string& folder) -> std::unique_ptr<SpeechEngine> {
      return std::make_unique<whisper::WhisperEngine>(folder, name);
    };
    const std::string notice = startAndWait(std::move(settings));
    ASSERT_EQ(descriptions.size(), 1u);
    EXPECT_TRUE(failures.empty());
    if (d.named == nullptr) {
      EXPECT_EQ(descriptions[0].rfind("Whisper", 0), 0u) << descriptions[0];
      EXPECT_EQ(notice, "");
      continue;
    }
    EXPECT_EQ(descriptions[0].rfind("PocketSphinx", 0), 0u) << descriptions[0];
    EXPECT_EQ(notice.rfind("Voice runs on PocketSphinx: the Whisper model openai/whisper-tiny.en cannot be used: ", 0), 0u)
        << notice;
    EXPECT_NE(notice.find(d.named), std::string::npos) << notice;
  }
}

}  // namespace
