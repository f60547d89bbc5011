// The grammar-held decoder with the real tiny.en from the hub cache
// (tools/setup.sh fetches it): a synthesised command heard as its words, and
// silence, noise and music-like tones alone never heard as a command.

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "speech/CommandGrammar.h"
#include "speech/pocketsphinx/SpeechModelPaths.h"
#include "speech/WavFileSource.h"
#include "speech/whisper/GrammarDecoder.h"
#include "speech/whisper/ModelCache.h"
#include "tests/support/Synthesise.h"

namespace orvim::whisper {
namespace {

class HubGrammarDecoder : public ::testing::Test {
protected:
  static void SetUpTestSuite() {
    const auto folder = findCachedModel("openai/whisper-tiny.en");
    ASSERT_TRUE(folder.has_value()) << "openai/whisper-tiny.en is not in the hub cache " << hubCacheFolder()
                                    << ": run tools/setup.sh";
    s_grammar = new CommandGrammar(CommandGrammar::loadFromFile(std::string(ORVIM_SOURCE_DIR) + "/voice/g.xml",
                                                                SpeechModelPaths::debianDefault().dictionaryPath));
    s_decoder = new GrammarDecoder(Model::load(*folder), *s_grammar);
  }
  static void TearDownTestSuite() {
    delete s_decoder;
    delete s_grammar;
    s_decoder = nullptr;
    s_grammar = nullptr;
  }
  static CommandGrammar* s_grammar;
  static GrammarDecoder* s_decoder;
};

CommandGrammar* HubGrammarDecoder::s_grammar = nullptr;
GrammarDecoder* HubGrammarDecoder::s_decoder = nullptr;

TEST_F(HubGrammarDecoder, HearsASynthesisedCommandAsItsWords) {
  ASSERT_NE(s_decoder, nullptr);
  QTemporaryDir dir;
  const std::string wav = speechtest::synthesise(dir.path().toStdString(), "flite", "slt", "five plus three equals");
  std::vector<std::int16_t> samples(8000, 0);  // half a second before the speech, as the endpointer cuts it
  const auto speech = WavFileSource::readAll(wav);
  samples.insert(samples.end(), speech.begin(), speech.end());
  const Hearing h = s_decoder->hear(samples);
  EXPECT_EQ(h.words, (std::vector<std::string>{"five", "plus", "three", "equals"})) << "free: " << h.freeText;
  EXPECT_TRUE(h.accepted) << "score " << h.score;
  // Hearing holds no state: the same utterance again is heard the same way.
  const Hearing again = s_decoder->hear(samples);
  EXPECT_EQ(again.words, h.words);
  EXPECT_DOUBLE_EQ(again.score, h.score);
}

TEST_F(HubGrammarDecoder, SilenceAndNoiseAloneRunNothing) {
  ASSERT_NE(s_decoder, nullptr);
  std::mt19937 random(7);
  std::normal_distribution<double> gauss(0.0, 1.0);
  const auto clip = [&](double level, double smoothing) {
    // White noise, or brown-like noise (smoothed), at a level in full scale.
    std::vector<std::int16_t> out(24000);
    double y = 0.0;
    std::vector<double> raw(out.size());
    double power = 0.0;
    for (auto& r : raw) {
      y = smoothing * y + gauss(random);
      r = y;
      power += y * y;
    }
    const double scale = level * 32767.0 / std::sqrt(power / static_cast<double>(raw.size()));
    for (std::size_t i = 0; i < out.size(); ++i) out[i] = static_cast<std::int16_t>(std::lround(raw[i] * scale));
    return out;
  };
  // Chords of three harmonic tones changing every half second.
  const auto music = [&] {
    std::vector<std::int16_t> out(48000);
    std::uniform_int_distribution<int> semitone(0, 23);
    for (std::size_t start = 0; start < out.size(); start += 8000) {
      double f0[3];
      for (double& f : f0) f = 110.0 * std::pow(2.0, semitone(random) / 12.0);
      for (std::size_t i = start; i < start + 8000; ++i) {
        double v = 0.0;
        for (const double f : f0) {
          for (int h = 1; h <= 4; ++h) v += std::sin(2.0 * M_PI * f * h * static_cast<double>(i) / 16000.0) / h;
        }
        out[i] = static_cast<std::int16_t>(std::lround(v * 1500.0));
      }
    }
    return out;
  };
  const std::vector<std::pair<const char*, std::vector<std::int16_t>>> sounds{
      {"digital silence", std::vector<std::int16_t>(24000, 0)},
      {"a quiet room's hiss", clip(0.0005, 0.0)},
      {"loud white noise", clip(0.1, 0.0)},
      {"loud rumble", clip(0.1, 0.99)},
      {"music-like tones", music()},
  };
  for (const auto& [what, samples] : sounds) {
    SCOPED_TRACE(what);
    const Hearing h = s_decoder->hear(samples);
    EXPECT_FALSE(h.accepted) << "heard as a command, score " << h.score << ", free: " << h.freeText;
  }
}

}  // namespace
}  // namespace orvim::whisper
