// The layers above the engine with a scripted engine in its place: the
// pipeline and the recognition context run whatever engine they are given,
// hand it the utterance as the endpointer cut it, and apply the same policy
// to what it says (the window's phrases need its higher bar, a piece of long
// speech is flagged, phrases said in one breath are split). The context loads
// its engine on its worker and lets it go when listening stops.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QThread>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "core/OrvimError.h"
#include "speech/CommandGrammar.h"
#include "speech/Endpointer.h"
#include "speech/RecoContext.h"
#include "speech/RecoResult.h"
#include "speech/RecognitionPipeline.h"
#include "speech/SpeechEngine.h"
#include "speech/pocketsphinx/SpeechModelPaths.h"

using namespace orvim;

namespace {

constexpr double kRate = 16000.0;

// Speech-like bursts (a 300 Hz tone with harmonics in 200 ms syllables)
// over faint noise, at the given stretches of seconds.
std::vector<std::int16_t> bursts(double seconds, const std::vector<std::pair<double, double>>& spans) {
  std::vector<double> v(static_cast<std::size_t>(seconds * kRate), 0.0);
  std::uint32_t seed = 7;
  for (double& s : v) {
    seed = seed * 1664525u + 1013904223u;
    s = 30.0 * (static_cast<double>(seed >> 8) / 8388608.0 - 1.0);
  }
  for (const auto& [from, to] : spans) {
    for (double t = from; t + 0.2 <= to; t += 0.28) {
      for (auto i = static_cast<std::size_t>(t * kRate); i < static_cast<std::size_t>((t + 0.2) * kRate); ++i) {
        const double x = 2 * M_PI * static_cast<double>(i) / kRate;
        v[i] += 6000.0 * std::sin(300.0 * x) + 3000.0 * std::sin(900.0 * x) + 1500.0 * std::sin(1500.0 * x);
      }
    }
  }
  std::vector<std::int16_t> out;
  for (double s : v) out.push_back(static_cast<std::int16_t>(std::clamp(s, -32768.0, 32767.0)));
  return out;
}

std::shared_ptr<const CommandGrammar> shippedGrammar() {
  static const auto grammar = std::make_shared<const CommandGrammar>(CommandGrammar::loadFromFile(
      ORVIM_SOURCE_DIR "/voice/g.xml", SpeechModelPaths::debianDefault().dictionaryPath));
  return grammar;
}

// What the scripted engine saw of one utterance.
struct Heard {
  std::vector<std::int16_t> samples;
  bool piece = false;
};

// An engine that answers each utterance with the next scripted hearing
// (nothing heard once the script is used up) and keeps what it was given.
class ScriptedEngine : public SpeechEngine {
public:
  explicit ScriptedEngine(std::deque<EngineHearing> script, std::atomic<int>* alive = nullptr)
      : m_script(std::move(script)), m_alive(alive) {
    if (m_alive) ++*m_alive;
  }
  ~ScriptedEngine() override {
    if (m_alive) --*m_alive;
  }
  std::string name() const override { return "scripted"; }
  std::string description() const override { return "a scripted engine"; }
  void setGrammar(const CommandGrammar&) override { m_hasGrammar = true; }
  EngineHearing hear(const EngineUtterance& utterance) override {
    if (!m_hasGrammar) throw OrvimError(toInt(ErrorNumber::NoGrammar), "No grammar is loaded");
    std::lock_guard lock(m_mutex);
    heard.push_back({{utterance.samples.begin(), utterance.samples.end()}, utterance.piece});
    if (m_script.empty()) return {};
    EngineHearing next = m_script.front();
    m_script.pop_front();
    return next;
  }

  std::vector<Heard> heard;

private:
  std::mutex m_mutex;
  std::deque<EngineHearing> m_script;
  std::atomic<int>* m_alive;
  bool m_hasGrammar = false;
};

EngineHearing hearing(std::vector<std::string> words, bool accepted, bool strict) {
  EngineHearing h;
  h.words = std::move(words);
  h.accepted = accepted;
  h.acceptedStrict = strict;
  return h;
}

std::vector<UtteranceOutcome> feedAll(RecognitionPipeline& pipeline, const std::vector<std::int16_t>& audio) {
  std::vector<UtteranceOutcome> outcomes;
  for (std::size_t pos = 0; pos < audio.size(); pos += 320) {
    pipeline.feed(audio.data() + pos, std::min<std::size_t>(320, audio.size() - pos), outcomes);
  }
  pipeline.flush(outcomes);
  return outcomes;
}

struct PolicyCase {
  const char* name;
  EngineHearing heard;
  std::vector<std::string> texts;  // the Recognition's phrases; empty: FalseRecognition
};

TEST(EngineInterface, ThePipelineActsOnWhatTheEngineHeardByTheSamePolicy) {
  const PolicyCase cases[] = {
      {"accepted", hearing({"five", "plus", "three", "equals"}, true, true), {"five plus three equals"}},
      {"refused", hearing({"five", "plus", "three", "equals"}, false, false), {}},
      {"display text", hearing({"all", "clear"}, true, true), {"AC"}},
      {"one breath", hearing({"two", "to", "the", "power", "of", "three"}, true, true), {"two", "to the power of", "three"}},
      {"window phrase below its bar", hearing({"exit"}, true, false), {}},
      {"window phrase at its bar", hearing({"exit"}, true, true), {"exit"}},
      // The bar of the window's phrases is no bar for the others.
      {"other phrase below the window bar", hearing({"seven"}, true, false), {"seven"}},
      {"words outside the grammar", hearing({"banana"}, true, true), {}},
      {"nothing heard", hearing({}, true, true), {}},
  };
  const auto audio = bursts(4.0, {{1.0, 2.0}});
  // The utterance as the endpointer alone cuts it: what the engine must get.
  Endpointer endpointer;
  std::vector<Endpointer::Segment> cut;
  for (std::size_t pos = 0; pos < audio.size(); pos += 320) {
    endpointer.feed(audio.data() + pos, std::min<std::size_t>(320, audio.size() - pos), cut);
  }
  endpointer.flush(cut);
  ASSERT_EQ(cut.size(), 1u);
  for (const PolicyCase& c : cases) {
    SCOPED_TRACE(c.name);
    ScriptedEngine engine({c.heard});
    engine.setGrammar(*shippedGrammar());
    RecognitionPipeline pipeline(engine, shippedGrammar());
    const auto outcomes = feedAll(pipeline, audio);
    ASSERT_EQ(outcomes.size(), 1u);
    ASSERT_EQ(engine.heard.size(), 1u);
    EXPECT_TRUE(engine.heard[0].samples == cut[0].samples) << "the engine got other samples than were cut";
    EXPECT_FALSE(engine.heard[0].piece);
    EXPECT_EQ(outcomes[0].kind, c.texts.empty() ? UtteranceOutcome::Kind::FalseRecognition
                                                : UtteranceOutcome::Kind::Recognition);
    EXPECT_EQ(phraseTexts(outcomes[0]), c.texts);
    EXPECT_EQ(outcomes[0].heard.words, c.heard.words);
  }
}

// Speech longer than the longest utterance comes in pieces cut at a pause:
// the first is flagged as a piece, a later one only when the one before it
// was accepted.
TEST(EngineInterface, PiecesOfLongSpeechAreFlaggedForTheEngine) {
  EndpointerSettings settings;
  settings.maximumFrames = 300;
  settings.splitSearchFrames = 150;
  // Two seconds of syllables, a pause shorter than ends an utterance, two
  // more seconds: one stretch of speech beyond the 3 s limit.
  const auto audio = bursts(8.0, {{1.0, 3.0}, {3.08, 5.1}});
  for (const bool firstAccepted : {true, false}) {
    SCOPED_TRACE(firstAccepted ? "first accepted" : "first refused");
    ScriptedEngine engine({hearing({"one"}, firstAccepted, firstAccepted), hearing({"two"}, true, true)});
    engine.setGrammar(*shippedGrammar());
    RecognitionPipeline pipeline(engine, shippedGrammar(), settings);
    const auto outcomes = feedAll(pipeline, audio);
    ASSERT_EQ(engine.heard.size(), 2u) << "pieces";
    EXPECT_TRUE(engine.heard[0].piece);
    EXPECT_EQ(engine.heard[1].piece, firstAccepted);
    ASSERT_EQ(outcomes.size(), 2u);
    EXPECT_EQ(phraseTexts(outcomes[1]), std::vector<std::string>{"two"});
  }
}

// A microphone that plays samples once, then ends the stream.
class PlayedAudio : public AudioSource {
public:
  explicit PlayedAudio(std::vector<std::int16_t> samples) : m_samples(std::move(samples)) {}
  void open() override { m_pos = 0; }
  std::size_t read(std::int16_t* buffer, std::size_t n) override {
    const std::size_t count = std::min(n, m_samples.size() - m_pos);
    std::copy_n(m_samples.begin() + static_cast<std::ptrdiff_t>(m_pos), count, buffer);
    m_pos += count;
    return count;
  }
  void close() override {}

private:
  std::vector<std::int16_t> m_samples;
  std::size_t m_pos = 0;
};

bool waitFor(const std::function<bool()>& done) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (!done() && std::chrono::steady_clock::now() < until) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  }
  return done();
}

TEST(EngineInterface, TheContextLoadsItsEngineOffItsThreadAndLetsItGoWhenListeningStops) {
  std::atomic<int> alive{0};
  std::atomic<int> loads{0};
  std::atomic<bool> loadedOnOwnThread{true};
  const auto contextThread = std::this_thread::get_id();
  EngineLoader loader;
  loader.dictionaryPath = SpeechModelPaths::debianDefault().dictionaryPath;
  loader.load = [&] {
    ++loads;
    if (std::this_thread::get_id() == contextThread) loadedOnOwnThread = false;
    LoadedEngine loaded;
    loaded.engine = std::make_unique<ScriptedEngine>(
        std::deque<EngineHearing>{hearing({"five", "plus", "three", "equals"}, true, true)}, &alive);
    loaded.notice = "running on the stand-in";
    return loaded;
  };
  RecoContext context(loader, std::make_unique<PlayedAudio>(bursts(4.0, {{1.0, 2.0}})));
  std::vector<std::pair<std::string, std::string>> ready;
  std::vector<std::string> recognised;
  QObject::connect(&context, &RecoContext::engineReady,
                   [&](const std::string& description, const std::string& notice) { ready.emplace_back(description, notice); });
  QObject::connect(&context, &RecoContext::Recognition,
                   [&](const RecoResult& result) { recognised.push_back(result.PhraseInfo().GetText(0, -1, true)); });
  RecoGrammar& grammar = context.CreateGrammar(1);
  grammar.CmdLoadFromFile(ORVIM_SOURCE_DIR "/voice/g.xml", SpeechLoadOption::SLODynamic);
  // No engine until listening is asked for.
  ASSERT_TRUE(context.waitUntilReady(std::chrono::seconds(20)));
  EXPECT_EQ(loads, 0);

  grammar.CmdSetRuleIdState(0, SpeechRuleState::SGDSActive);
  ASSERT_TRUE(waitFor([&] { return recognised.size() == 1; }));
  EXPECT_TRUE(loadedOnOwnThread);
  EXPECT_EQ(recognised[0], "five plus three equals");
  ASSERT_EQ(ready.size(), 1u);
  EXPECT_EQ(ready[0].first, "a scripted engine");
  EXPECT_EQ(ready[0].second, "running on the stand-in");
  EXPECT_EQ(context.engineDescription(), "a scripted engine");
  EXPECT_EQ(alive, 1);

  grammar.CmdSetRuleIdState(0, SpeechRuleState::SGDSInactive);
  ASSERT_TRUE(context.waitUntilReady(std::chrono::seconds(20)));
  EXPECT_EQ(alive, 0);
  EXPECT_FALSE(context.engineLoaded());

  grammar.CmdSetRuleIdState(0, SpeechRuleState::SGDSActive);
  ASSERT_TRUE(context.waitUntilReady(std::chrono::seconds(20)));
  EXPECT_EQ(loads, 2);
  EXPECT_EQ(alive, 1);
  EXPECT_TRUE(context.engineLoaded());
}

TEST(EngineInterface, AnEngineThatCannotBeLoadedIsReportedAndListeningCannotStart) {
  EngineLoader loader;
  loader.dictionaryPath = SpeechModelPaths::debianDefault().dictionaryPath;
  loader.load = []() -> LoadedEngine {
    throw OrvimError(toInt(ErrorNumber::EngineFailed), "The speech recogniser failed: no engine here");
  };
  RecoContext context(loader, std::make_unique<PlayedAudio>(std::vector<std::int16_t>(16000)));
  std::vector<std::string> failed;
  QObject::connect(&context, &RecoContext::engineFailed,
                   [&](const OrvimError& error) { failed.push_back(error.messageText()); });
  RecoGrammar& grammar = context.CreateGrammar(1);
  grammar.CmdLoadFromFile(ORVIM_SOURCE_DIR "/voice/g.xml", SpeechLoadOption::SLODynamic);
  grammar.CmdSetRuleIdState(0, SpeechRuleState::SGDSActive);
  ASSERT_TRUE(waitFor([&] { return failed.size() == 1; }));
  EXPECT_EQ(failed[0], "The speech recogniser failed: no engine here");
  EXPECT_FALSE(context.engineLoaded());
  grammar.CmdSetRuleIdState(0, SpeechRuleState::SGDSInactive);
  EXPECT_THROW(grammar.CmdSetRuleIdState(0, SpeechRuleState::SGDSActive), OrvimError);
}

}  // namespace
