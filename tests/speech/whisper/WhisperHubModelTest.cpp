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

}  // namespace
}  // namespace orvim::whisper
