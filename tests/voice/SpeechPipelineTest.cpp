// The endpointer on synthetic signals, and recognition of real audio through
// the program's pipeline: synthesised commands and Debian's human recordings.

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "platform/core/OrvimError.h"
#include "platform/speech/Endpointer.h"
#include "platform/speech/RecoContext.h"
#include "platform/speech/RecoResult.h"
#include "platform/speech/RecognitionPipeline.h"
#include "platform/speech/SpeechErrors.h"
#include "platform/speech/WavFileSource.h"

using namespace orvim;

namespace {

// Quiet background noise with a tone burst of the given length in between.
std::vector<std::int16_t> burst(double leadSeconds, double toneSeconds, double tailSeconds) {
  std::vector<std::int16_t> out;
  // The fixed seed gives the same noise on every run, so the sample positions the tests check
  // don't vary.
  std::uint32_t seed = 7;
  const auto total = static_cast<std::size_t>((leadSeconds + toneSeconds + tailSeconds) * 16000);
  for (std::size_t i = 0; i < total; ++i) {
    seed = seed * 1664525u + 1013904223u;
    // The top byte, 0 to 255, maps to -32 to 31.75. The high bits are taken because the low bits
    // of such a generator repeat after short periods.
    double v = static_cast<double>(static_cast<int>(seed >> 24) - 128) / 4.0;  // about 30 dB
    const double t = static_cast<double>(i) / 16000.0;
    // The tone peaks at 8000, so with up to 32 of noise added the sum stays well inside the 16-bit
    // range for the cast below.
    if (t >= leadSeconds && t < leadSeconds + toneSeconds) v += 8000.0 * std::sin(2 * M_PI * 300.0 * t);
    out.push_back(static_cast<std::int16_t>(v));
  }
  return out;
}

std::vector<Endpointer::Segment> cut(const std::vector<std::int16_t>& audio) {
  Endpointer endpointer;
  std::vector<Endpointer::Segment> segments;
  // Blocks of 333 samples are no multiple of the 160-sample energy frame, so frames straddle calls
  // to feed. The min shortens the last block: 24000 samples make 72 full blocks and one of 24.
  for (std::size_t pos = 0; pos < audio.size(); pos += 333) {
    endpointer.feed(audio.data() + pos, std::min<std::size_t>(333, audio.size() - pos), segments);
  }
  // Must follow the last feed: an utterance still open when the audio runs out is delivered here.
  endpointer.flush(segments);
  return segments;
}

TEST(Endpointer, CutsOneUtteranceWithLeadInAndEndsAfterTheHangover) {
  const auto segments = cut(burst(1.0, 0.8, 1.0));
  // A fatal check, because segments[0] is read next.
  ASSERT_EQ(segments.size(), 1u);
  const auto& s = segments[0];
  // Keeps 0.4 s of lead-in before the first loud frame.
  EXPECT_NEAR(static_cast<double>(s.startSample) / 16000, 1.0 - 0.4, 0.02);
  EXPECT_NEAR(static_cast<double>(s.speechEndSample) / 16000, 1.8, 0.02);
  // Speech ends near 1.8 s, so the decision falls near 2.08 s, inside the one second tail and
  // before the flush. The tolerance of 0.02 s is 320 samples, two energy frames.
  EXPECT_NEAR(static_cast<double>(s.decidedAtSample - s.speechEndSample) / 16000, 0.28, 0.02);
  // One energy value belongs to each 160 samples, 10 ms at 16 kHz, so a segment holds whole
  // frames.
  EXPECT_EQ(s.samples.size(), s.frameEnergyDb.size() * 160);
}

TEST(Endpointer, DropsClicksAndKeepsSteadyNoiseQuiet) {
  // 0.05 s of tone is 800 samples, five frames, too short to become a segment.
  EXPECT_TRUE(cut(burst(1.0, 0.05, 1.0)).empty());
  // With a tone length of zero the tone condition is never true, which leaves three seconds of
  // plain noise.
  EXPECT_TRUE(cut(burst(3.0, 0.0, 0.0)).empty());
}

TEST(Endpointer, FinishesAnUtteranceCutOffByTheEndOfTheStream) {
  // The tone lasts to the final sample. No quiet follows that could end the utterance, so the
  // segment depends on the flush in cut.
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
    // The adapted model as the program ships it.
    const SpeechModelPaths model = SpeechModelPaths::forProgram(ORVIM_SOURCE_DIR "/voice");
    // The grammar is loaded against the dictionary of the same model the engine gets, and is
    // shared because every pipeline made in recognise takes it too.
    grammar = std::make_shared<const CommandGrammar>(
        CommandGrammar::loadFromFile(ORVIM_SOURCE_DIR "/voice/g.xml", model.dictionaryPath));
    engine = new RecognitionEngine(model);
    engine->setGrammar(*grammar);
  }
  static void TearDownTestSuite() {
    // The engine goes first, so it does not outlive the grammar passed to setGrammar.
    delete engine;
    grammar.reset();
    delete dir;
  }

  // The phrase texts of the Recognition events the clip gives, fed as the
  // live program feeds it.
  static std::vector<std::string> recognise(const std::string& file) {
    // A new pipeline per clip keeps stream state from one clip out of the next, while the costly
    // engine is reused.
    RecognitionPipeline pipeline(*engine, grammar);
    const auto audio = WavFileSource::readAll(dir->filePath(QString::fromStdString(file)).toStdString());
    std::vector<UtteranceOutcome> outcomes;
    // 320 samples are 20 ms of audio at 16 kHz.
    for (std::size_t pos = 0; pos < audio.size(); pos += 320) {
      pipeline.feed(audio.data() + pos, std::min<std::size_t>(320, audio.size() - pos), outcomes);
    }
    pipeline.flush(outcomes);
    std::vector<std::string> texts;
    for (const auto& o : outcomes) {
      // Outcomes of other kinds are left out, so a refused utterance adds no text.
      if (o.kind == UtteranceOutcome::Kind::Recognition) texts.push_back(RecoPhraseInfo(o.elements).GetText());
    }
    return texts;
  }

  // Static, because GoogleTest builds a new fixture object for each test while these must last for
  // the whole suite.
  static QTemporaryDir* dir;
  static std::shared_ptr<const CommandGrammar> grammar;
  static RecognitionEngine* engine;
};
QTemporaryDir* RealAudio::dir = nullptr;
std::shared_ptr<const CommandGrammar> RealAudio::grammar;
RecognitionEngine* RealAudio::engine = nullptr;

using Texts = std::vector<std::string>;

TEST_F(RealAudio, SynthesisedCommandsAreRecognised) {
  // Comparing the whole list also fails a clip that is split into two recognitions.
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

TEST(SpeechModelPathsTest, ProgramUsesItsOwnModelFolderWhenComplete) {
  const SpeechModelPaths debian = SpeechModelPaths::debianDefault();
  QTemporaryDir programDir;
  const std::string dir = programDir.path().toStdString();
  // No model folder, then an incomplete one: Debian's model.
  EXPECT_EQ(SpeechModelPaths::forProgram(dir).acousticModelDir, debian.acousticModelDir);
  std::filesystem::create_directory(dir + "/model");
  // feat.params is held back on purpose: these four files alone must not make the folder count as
  // complete.
  for (const char* file : {"mdef", "means", "variances", "transition_matrices"}) {
    std::filesystem::copy_file(debian.acousticModelDir + "/" + file, dir + "/model/" + file);
  }
  EXPECT_EQ(SpeechModelPaths::forProgram(dir).acousticModelDir, debian.acousticModelDir);
  std::filesystem::copy_file(debian.acousticModelDir + "/feat.params", dir + "/model/feat.params");
  const SpeechModelPaths own = SpeechModelPaths::forProgram(dir);
  EXPECT_EQ(own.acousticModelDir, dir + "/model");
  // The program folder replaces the acoustic model alone; the dictionary is still Debian's.
  EXPECT_EQ(own.dictionaryPath, debian.dictionaryPath);
  EXPECT_NO_THROW(own.check());
  // The source tree ships one.
  EXPECT_EQ(SpeechModelPaths::forProgram(ORVIM_SOURCE_DIR "/voice").acousticModelDir,
            ORVIM_SOURCE_DIR "/voice/model");
}

TEST(RecoContextModel, MissingModelIsReportedWhenTheContextIsCreated) {
  try {
    RecoContext context({"/nonexistent/model", "/nonexistent/dict"}, std::make_unique<WavFileSource>("x.wav"));
    // Reached when the constructor does not throw, which fails the test.
    FAIL() << "created";
  } catch (const OrvimError& e) {
    EXPECT_EQ(e.number(), toInt(SpeechErrorNumber::ModelMissing));
    // Both paths are missing, and the message has to name the model folder.
    EXPECT_NE(e.messageText().find("/nonexistent/model"), std::string::npos);
  }
}

}  // namespace
