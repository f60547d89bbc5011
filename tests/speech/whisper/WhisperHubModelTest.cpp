// The real model from the hub cache (openai/whisper-tiny.en, which
// tools/setup.sh downloads) on a synthesised command, through the front
// end, encoder and free greedy decode.

#include "speech/WavFileSource.h"
#include "speech/whisper/ModelCache.h"
#include "speech/whisper/Transcribe.h"
#include "tests/support/Synthesise.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

namespace orvim::whisper {
namespace {

TEST(HubModel, TinyEnglishHearsASynthesisedCommand) {
  const auto folder = findCachedModel("openai/whisper-tiny.en");
  ASSERT_TRUE(folder.has_value()) << "openai/whisper-tiny.en is not in the hub cache " << hubCacheFolder()
                                  << ": run tools/setup.sh";
  const auto model = Model::load(*folder);
  EXPECT_FALSE(model->config().multilingual);
  EXPECT_EQ(model->config().dModel, 384);

  QTemporaryDir dir;
  const std::string wav = speechtest::synthesise(dir.path().toStdString(), "espeak-ng", "en-us", "five plus three equals");
  std::vector<float> samples;
  for (std::int16_t s : WavFileSource::readAll(wav)) samples.push_back(s / 32768.0f);
  // The utterance and a second's margin, rounded to an even number of
  // frames (with less, tiny.en starts repeating the phrase), and the 30 s
  // window the model was trained on.
  for (const int frames : {static_cast<int>(samples.size() / 160 + 100) / 2 * 2, 3000}) {
    SCOPED_TRACE(frames);
    const Transcription t = transcribe(*model, samples, frames, 20);
    // The numbers come out as numerals; tiny.en does not hear espeak-ng's
    // "equals" as the word (the reference writes " 5 plus 3D quilz." of it
    // too), so only the numbers and operator are held to.
    EXPECT_EQ(t.text.substr(0, 9), " 5 plus 3") << t.text;
    EXPECT_LT(t.tokens.size(), 10u) << "the phrase repeated: " << t.text;
    EXPECT_LT(t.noSpeechProbability, 0.5);
  }
}

// The model's own 50,000-token vocabulary against the ids the reference
// tokenizer gives (transformers' WhisperTokenizer on the same files).
TEST(HubModel, TinyEnglishTokenizerGivesTheReferenceIds) {
  const auto folder = findCachedModel("openai/whisper-tiny.en");
  ASSERT_TRUE(folder.has_value()) << "run tools/setup.sh";
  const auto model = Model::load(*folder);
  const Tokenizer& tokenizer = model->tokenizer();
  const struct {
    const char* text;
    std::vector<int> ids;
  } cases[] = {
      {" five plus three equals", {1936, 5556, 1115, 21767}},
      {"Twenty-five divided by 7.5%", {34096, 12, 13261, 9086, 416, 767, 13, 20, 4}},
      {"what's 12 to the power of 3?", {10919, 338, 1105, 284, 262, 1176, 286, 513, 30}},
      {" clear all  ", {1598, 477, 220, 220}},
      {"caf\u00e9 \u6570\u5b66 \U0001F600", {66, 1878, 2634, 10545, 243, 108, 27764, 99, 30325, 222}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(tokenizer.encode(c.text), c.ids) << c.text;
    EXPECT_EQ(tokenizer.decode(c.ids), c.text);
  }
  const Config& config = model->config();
  EXPECT_EQ(config.startOfTranscript, 50257);
  EXPECT_EQ(config.endOfText, 50256);
  EXPECT_EQ(config.noTimestamps, 50362);
  EXPECT_EQ(config.noSpeech, 50361);  // <|nocaptions|> in the English-only models
  EXPECT_EQ(config.timestampBegin, 50363);
}

}  // namespace
}  // namespace orvim::whisper
