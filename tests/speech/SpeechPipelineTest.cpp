// The endpointer on synthetic signals, and recognition of real audio through
// the program's pipeline: synthesised commands and Debian's human recordings.

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <limits>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "core/OrvimError.h"
#include "speech/Endpointer.h"
#include "speech/RecoContext.h"
#include "speech/RecoResult.h"
#include "speech/RecognitionPipeline.h"
#include "speech/pocketsphinx/RejectionRule.h"
#include "speech/WavFileSource.h"
#include "tests/speech/ShippedRecogniser.h"

using namespace orvim;

namespace {

// Quiet background noise with a tone burst of the given length in between.
std::vector<std::int16_t> burst(double leadSeconds, double toneSeconds, double tailSeconds) {
  std::vector<std::int16_t> out;
  std::uint32_t seed = 7;
  const auto total = static_cast<std::size_t>((leadSeconds + toneSeconds + tailSeconds) * 16000);
  for (std::size_t i = 0; i < total; ++i) {
    seed = seed * 1664525u + 1013904223u;
    double v = static_cast<double>(static_cast<int>(seed >> 24) - 128) / 4.0;  // about 30 dB
    const double t = static_cast<double>(i) / 16000.0;
    if (t >= leadSeconds && t < leadSeconds + toneSeconds) v += 8000.0 * std::sin(2 * M_PI * 300.0 * t);
    out.push_back(static_cast<std::int16_t>(v));
  }
  return out;
}

std::vector<Endpointer::Segment> cut(const std::vector<std::int16_t>& audio) {
  Endpointer endpointer;
  std::vector<Endpointer::Segment> segments;
  for (std::size_t pos = 0; pos < audio.size(); pos += 333) {
    endpointer.feed(audio.data() + pos, std::min<std::size_t>(333, audio.size() - pos), segments);
  }
  endpointer.flush(segments);
  return segments;
}

TEST(Endpointer, CutsOneUtteranceWithLeadInAndEndsAfterTheHangover) {
  const auto segments = cut(burst(1.0, 0.8, 1.0));
  ASSERT_EQ(segments.size(), 1u);
  const auto& s = segments[0];
  // Keeps 0.4 s of lead-in before the first loud frame.
  EXPECT_NEAR(static_cast<double>(s.startSample) / 16000, 1.0 - 0.4, 0.02);
  EXPECT_NEAR(static_cast<double>(s.speechEndSample) / 16000, 1.8, 0.02);
  EXPECT_NEAR(static_cast<double>(s.decidedAtSample - s.speechEndSample) / 16000, 0.28, 0.02);
  EXPECT_EQ(s.samples.size(), s.frameEnergyDb.size() * 160);
}

TEST(Endpointer, DropsClicksAndKeepsSteadyNoiseQuiet) {
  EXPECT_TRUE(cut(burst(1.0, 0.05, 1.0)).empty());
  EXPECT_TRUE(cut(burst(3.0, 0.0, 0.0)).empty());
}

TEST(Endpointer, FinishesAnUtteranceCutOffByTheEndOfTheStream) {
  const auto segments = cut(burst(0.5, 1.0, 0.0));
  ASSERT_EQ(segments.size(), 1u);
}

// The clips of tools/make-test-audio, made once for all tests.
class RealAudio : public ::testing::Test {
protected:
  static void SetUpTestSuite() {
    dir = new QTemporaryDir();
    const std::string command = "bash " ORVIM_SOURCE_DIR "/tools/make-test-audio " + dir->path().toStdString();
    ASSERT_EQ(std::system(command.c_str()), 0);
    grammar = speechtest::ShippedRecogniser::get().grammar;
    engine = speechtest::ShippedRecogniser::get().engine.get();
  }
  static void TearDownTestSuite() {
    grammar.reset();
    delete dir;
  }

  // The phrase texts of the Recognition events the clip gives, fed as the
  // live program feeds it.
  static std::vector<std::string> recognise(const std::string& file) {
    return speechtest::ShippedRecogniser::get().recognise(
        WavFileSource::readAll(dir->filePath(QString::fromStdString(file)).toStdString()));
  }

  static QTemporaryDir* dir;
  static std::shared_ptr<const CommandGrammar> grammar;
  static PocketSphinxEngine* engine;
};
QTemporaryDir* RealAudio::dir = nullptr;
std::shared_ptr<const CommandGrammar> RealAudio::grammar;
PocketSphinxEngine* RealAudio::engine = nullptr;

using Texts = std::vector<std::string>;

TEST_F(RealAudio, SynthesisedCommandsAreRecognised) {
  EXPECT_EQ(recognise("five-plus-three-equals.wav"), Texts{"five plus three equals"});
  EXPECT_EQ(recognise("save-colors.wav"), Texts{"save colors"});
  EXPECT_EQ(recognise("exit.wav"), Texts{"exit"});
}

TEST_F(RealAudio, HumanDigitsAreRecognised) {
  EXPECT_EQ(recognise("two-nine-three-four-zero.wav"), Texts{"two nine three four zero"});
}

TEST_F(RealAudio, OutOfGrammarSpeechIsRejected) {
  EXPECT_EQ(recognise("goforward.wav"), Texts{});
}

// A 1.5 kHz square wave swelling and fading three times a second, between
// quiet stretches: sound that is no speech, which a fresh engine's command
// grammar still maps onto a phrase.
std::vector<std::int16_t> noiseBurst() {
  std::vector<std::int16_t> out;
  std::uint32_t seed = 3;
  for (int i = 0; i < 16000 * 3; ++i) {
    seed = seed * 1664525u + 1013904223u;
    const double t = i / 16000.0;
    double v = static_cast<double>(static_cast<int>(seed >> 24) - 128) / 16.0;
    if (t >= 1.0 && t < 2.2) {
      const double square = std::sin(2 * M_PI * 1500.0 * t) >= 0.0 ? 1.0 : -1.0;
      v += 9830.0 * square * (1.0 - 0.99 * (0.5 + 0.5 * std::sin(2 * M_PI * 3.0 * t)));
    }
    out.push_back(static_cast<std::int16_t>(v));
  }
  return out;
}

// Frame energy in dB per 10 ms, as the endpointer measures it for the rule.
std::vector<double> frameEnergy(const std::vector<std::int16_t>& audio) {
  std::vector<double> db;
  for (std::size_t pos = 0; pos + 160 <= audio.size(); pos += 160) {
    double sum = 0.0;
    for (std::size_t k = pos; k < pos + 160; ++k) sum += static_cast<double>(audio[k]) * audio[k];
    db.push_back(10.0 * std::log10(sum / 160.0 + 1.0));
  }
  return db;
}

// After a reset the pipeline judges a clip exactly as one on a fresh engine
// does: nothing of what it heard before (a noise burst, a command) carries
// over, so that a run of clips gives each the verdict it has alone, in any
// order and on any engine of several.
TEST_F(RealAudio, AfterAResetAClipDecodesAsOnAFreshEngine) {
  const auto outcomesOf = [](RecognitionPipeline& pipeline, const std::vector<std::int16_t>& audio) {
    std::vector<UtteranceOutcome> outcomes;
    for (std::size_t pos = 0; pos < audio.size(); pos += 320) {
      pipeline.feed(audio.data() + pos, std::min<std::size_t>(320, audio.size() - pos), outcomes);
    }
    pipeline.flush(outcomes);
    return outcomes;
  };
  const auto clip = [](const char* file) { return WavFileSource::readAll(dir->filePath(file).toStdString()); };
  for (const char* file : {"five-plus-three-equals.wav", "goforward.wav"}) {
    SCOPED_TRACE(file);
    PocketSphinxEngine freshEngine(engine->model());
    freshEngine.setGrammar(*grammar);
    RecognitionPipeline used(*engine, grammar);
    outcomesOf(used, noiseBurst());
    outcomesOf(used, clip("exit.wav"));
    used.reset();
    const auto afterReset = outcomesOf(used, clip(file));
    RecognitionPipeline first(freshEngine, grammar);
    const auto onFresh = outcomesOf(first, clip(file));
    ASSERT_EQ(afterReset.size(), onFresh.size());
    ASSERT_FALSE(onFresh.empty());
    for (std::size_t i = 0; i < onFresh.size(); ++i) {
      EXPECT_EQ(afterReset[i].kind, onFresh[i].kind);
      EXPECT_EQ(afterReset[i].heard.words, onFresh[i].heard.words);
      EXPECT_EQ(afterReset[i].heard.evidence, onFresh[i].heard.evidence);
      EXPECT_EQ(afterReset[i].heard.score, onFresh[i].heard.score);
    }
  }
}

// Each clip decoded whole by a fresh engine with every pass run, and by
// another fresh engine (so the front end starts alike) with the program's
// rule: the rule's verdict on the complete evidence decides, and what it
// accepts carries the complete evidence.
TEST_F(RealAudio, EarlyRefusalKeepsTheVerdictOfTheCompleteEvidence) {
  const SpeechModelPaths model = SpeechModelPaths::forProgram(ORVIM_SOURCE_DIR "/voice");
  const RejectionRule rule = RejectionRule::fitted();
  const auto decodeFresh = [&](const std::vector<std::int16_t>& audio, const RejectionRule& with) {
    RecognitionEngine fresh(model);
    fresh.setGrammar(*grammar);
    return fresh.decode(audio.data(), audio.size(), frameEnergy(audio), with);
  };
  std::vector<std::pair<std::string, std::vector<std::int16_t>>> clips;
  for (const char* file : {"five-plus-three-equals.wav", "save-colors.wav", "exit.wav",
                           "two-nine-three-four-zero.wav", "goforward.wav"}) {
    clips.emplace_back(file, WavFileSource::readAll(dir->filePath(file).toStdString()));
  }
  clips.emplace_back("noise", noiseBurst());
  int accepted = 0;
  int refusedEarly = 0;
  for (const auto& [name, audio] : clips) {
    SCOPED_TRACE(name);
    const Decoding full = decodeFresh(audio, RejectionRule::acceptAll());
    const Decoding quick = decodeFresh(audio, rule);
    // The noise may give no words at all: nothing to refuse then.
    if (name == "noise" && full.words.empty()) {
      EXPECT_TRUE(quick.words.empty());
      continue;
    }
    ASSERT_FALSE(full.words.empty());
    EXPECT_TRUE(full.passes.commands && full.passes.phones && full.passes.freeWords && full.passes.nbest);
    EXPECT_FALSE(full.refusedEarly);
    EXPECT_EQ(quick.words, full.words);
    EXPECT_EQ(quick.evidence.scorePerFrame, full.evidence.scorePerFrame);
    EXPECT_EQ(quick.evidence.worstWord, full.evidence.worstWord);
    if (rule.accepts(full.evidence)) {
      ++accepted;
      EXPECT_FALSE(quick.refusedEarly);
      EXPECT_TRUE(quick.passes.freeWords && quick.passes.nbest);
      EXPECT_EQ(quick.freeWords, full.freeWords);
      EXPECT_EQ(quick.evidence.agreesWithFreeWords, full.evidence.agreesWithFreeWords);
      EXPECT_EQ(quick.evidence.freeWordDistance, full.evidence.freeWordDistance);
      EXPECT_EQ(quick.evidence.nbestGap, full.evidence.nbestGap);
      EXPECT_EQ(rule.score(quick.evidence), rule.score(full.evidence));
    } else if (quick.refusedEarly) {
      ++refusedEarly;
      EXPECT_TRUE(quick.passes.phones);
      EXPECT_FALSE(quick.passes.nbest);
      EXPECT_LT(quick.bestPossibleScore, rule.threshold);
      EXPECT_GE(quick.bestPossibleScore, rule.score(full.evidence));
    } else {
      EXPECT_FALSE(rule.accepts(quick.evidence));
    }
  }
  // The in-grammar clips are accepted; the out-of-grammar sentence and the
  // noise are refused, and not all of them only after every pass.
  EXPECT_EQ(accepted, 4);
  EXPECT_GE(refusedEarly, 1);
}

// Whether a rule's bound on partial evidence ever refuses what it accepts on
// some completion of that evidence, over a table of evidence around the
// threshold and completions across the later passes' ranges. Returns how
// many partial evidences the bound refused after the phone loop.
int checkBound(const RejectionRule& rule) {
  const double cap = RecognitionEvidence::kNbestGapCap;
  int refused = 0;
  for (double perFrame = -14.0; perFrame <= 4.0; perFrame += 0.125) {
    for (double worst : {-40.0, -20.0, -9.0, -3.0, 0.0, 6.0}) {
      for (double energy : {5.0, 30.0, 75.0}) {
        RecognitionEvidence partial;
        partial.scorePerFrame = perFrame;
        partial.worstWord = worst;
        partial.energyRangeDb = energy;
        const double bound = rule.upperBound(partial, false, false);
        refused += bound < rule.threshold;
        double best = -std::numeric_limits<double>::infinity();
        for (bool agrees : {false, true}) {
          for (double distance : {0.0, 0.2, 1.0 / 3.0, 0.5, 1.0, 2.0, 7.0}) {
            RecognitionEvidence words = partial;
            words.agreesWithFreeWords = agrees;
            words.freeWordDistance = distance;
            const double wordsBound = rule.upperBound(words, true, false);
            for (int g = 0; g <= 40; ++g) {
              RecognitionEvidence complete = words;
              complete.nbestGap = cap * g / 40.0;
              const double score = rule.score(complete);
              best = std::max(best, score);
              EXPECT_EQ(rule.upperBound(complete, true, true), score);
              if (!rule.accepts(complete)) continue;
              EXPECT_GE(bound, rule.threshold) << perFrame << " " << worst << " " << energy;
              EXPECT_GE(wordsBound, rule.threshold) << perFrame << " " << agrees << " " << distance;
            }
          }
        }
        // The bound is the best completion itself (the table holds the
        // extremes), unless a positive distance weight leaves it unbounded.
        if (rule.freeWordDistance <= 0.0) {
          EXPECT_EQ(bound, best);
        }
      }
    }
  }
  return refused;
}

TEST(RejectionRuleBound, NeverRefusesWhatTheCompleteEvidenceWouldPass) {
  EXPECT_GT(checkBound(RejectionRule::fitted()), 0);
  // Weights of the other signs: disagreement and a small gap favoured.
  RejectionRule flipped = RejectionRule::fitted();
  flipped.agreement = -0.8;
  flipped.nbestGap = -0.4;
  EXPECT_GT(checkBound(flipped), 0);
  // A positive distance weight: any distance may yet be found, nothing is
  // refused early.
  RejectionRule rising = RejectionRule::fitted();
  rising.freeWordDistance = 0.3;
  EXPECT_EQ(checkBound(rising), 0);
  EXPECT_EQ(checkBound(RejectionRule::acceptAll()), 0);
}

TEST(SpeechModelPathsTest, ProgramUsesItsOwnModelFolderWhenComplete) {
  const SpeechModelPaths debian = SpeechModelPaths::debianDefault();
  QTemporaryDir programDir;
  const std::string dir = programDir.path().toStdString();
  // No model folder, then an incomplete one: Debian's model.
  EXPECT_EQ(SpeechModelPaths::forProgram(dir).acousticModelDir, debian.acousticModelDir);
  std::filesystem::create_directory(dir + "/model");
  for (const char* file : {"mdef", "means", "variances", "transition_matrices", "sendump"}) {
    std::filesystem::copy_file(debian.acousticModelDir + "/" + file, dir + "/model/" + file);
  }
  EXPECT_EQ(SpeechModelPaths::forProgram(dir).acousticModelDir, debian.acousticModelDir);
  std::filesystem::copy_file(debian.acousticModelDir + "/feat.params", dir + "/model/feat.params");
  const SpeechModelPaths own = SpeechModelPaths::forProgram(dir);
  EXPECT_EQ(own.acousticModelDir, dir + "/model");
  EXPECT_EQ(own.dictionaryPath, debian.dictionaryPath);
  EXPECT_NO_THROW(own.check());
  // The source tree ships none: the program runs on Debian's.
  EXPECT_EQ(SpeechModelPaths::forProgram(ORVIM_SOURCE_DIR "/voice").acousticModelDir, debian.acousticModelDir);
}

}  // namespace
