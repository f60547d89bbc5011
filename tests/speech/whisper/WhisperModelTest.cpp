// The project's Whisper against what the reference implementation computed
// of the same small model (tests/speech/whisper/fixture): the log-mel, the
// logits through encoder and decoder for the whole window and one cut short,
// with the weights read as F32, F16 and BF16; the decoder's cache and its
// branches; the free transcription's prompt, suppression and no-speech
// probability.

#include "speech/whisper/Transcribe.h"
#include "speech/whisper/WhisperModel.h"
#include "tests/speech/whisper/WhisperFixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace orvim::whisper {
namespace {

using whispertest::clipSamples;
using whispertest::fixtureFolder;
using whispertest::readFloats;
using whispertest::reference;

// The largest differences seen are 2.3e-5 on the log-mel (a float DFT
// against the reference's) and 1.9e-6 on the logits (of values up to 3.5).
// The tolerances leave room for other compilers and instruction sets and
// stay well below what a fault moves: the tanh form of GELU moves the
// logits by 3.8e-4, the two windows' logits differ by up to 0.65.
constexpr float kMelTolerance = 1e-4f;
constexpr float kLogitTolerance = 3e-5f;

struct WeightsCase {
  const char* file;
};

class ReferenceAgreement : public ::testing::TestWithParam<WeightsCase> {};

TEST_P(ReferenceAgreement, MelAndLogitsOfBothWindowsMatchTheReference) {
  whispertest::ScratchModel scratch;
  ASSERT_TRUE(QFile::remove(QString::fromStdString(scratch.path("model.safetensors"))));
  ASSERT_TRUE(QFile::copy(QString::fromStdString(fixtureFolder() + "/" + GetParam().file),
                          QString::fromStdString(scratch.path("model.safetensors"))));
  const auto model = Model::load(scratch.folder());
  const std::vector<float> samples = clipSamples();
  const QJsonObject ref = reference();
  const std::vector<int> tokens = whispertest::ids(ref["tokens"]);

  for (const QJsonValue& w : ref["windows"].toArray()) {
    const int frames = w["frames"].toInt();
    SCOPED_TRACE("window of " + std::to_string(frames) + " frames");
    const Eigen::MatrixXf mel = model->logMel(samples, frames);
    const std::vector<float> refMel = readFloats(w["mel"].toString().toStdString());
    ASSERT_EQ(mel.rows() * mel.cols(), static_cast<Eigen::Index>(refMel.size()));
    const Eigen::Map<const Eigen::Matrix<float, Eigen::Dynamic, Eigen::Dynamic, Eigen::RowMajor>> expectedMel(
        refMel.data(), mel.rows(), mel.cols());
    EXPECT_LE((mel - expectedMel).cwiseAbs().maxCoeff(), kMelTolerance);

    const std::vector<float> refLogits = readFloats(w["logits"].toString().toStdString());
    const int vocab = model->config().vocabSize;
    ASSERT_EQ(refLogits.size(), tokens.size() * static_cast<std::size_t>(vocab));
    const auto decoder = model->decoder(model->encode(mel));
    for (std::size_t i = 0; i < tokens.size(); ++i) {
      const Eigen::VectorXf logits = decoder->feed(std::span(&tokens[i], 1));
      const Eigen::Map<const Eigen::VectorXf> expected(refLogits.data() + i * static_cast<std::size_t>(vocab), vocab);
      EXPECT_LE((logits - expected).cwiseAbs().maxCoeff(), kLogitTolerance) << "after token " << i;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(WeightTypes, ReferenceAgreement,
                         ::testing::Values(WeightsCase{"model.safetensors"}, WeightsCase{"model-f16.safetensors"},
                                           WeightsCase{"model-bf16.safetensors"}),
                         [](const auto& row) {
                           const std::string f = row.param.file;
                           return f == "model.safetensors" ? std::string("F32")
                                                           : f == "model-f16.safetensors" ? std::string("F16")
                                                                                          : std::string("BF16");
                         });

TEST(WhisperDecoder, FedAtOnceOrOneByOneAndBranchesKeepTheirOwnCache) {
  const auto model = Model::load(fixtureFolder());
  const auto audio = model->encode(model->logMel(clipSamples(), 120));
  const std::vector<int> tokens = whispertest::ids(reference()["tokens"]);

  const auto whole = model->decoder(audio);
  const Eigen::VectorXf atOnce = whole->feed(tokens);
  EXPECT_EQ(whole->length(), static_cast<int>(tokens.size()));

  // A branch taken after two tokens, fed another token than the trunk.
  const auto trunk = model->decoder(audio);
  trunk->feed(std::span(tokens).first(2));
  const auto branch = trunk->clone();
  const int other = tokens[3];
  const Eigen::VectorXf branchLogits = branch->feed(std::span(&other, 1));
  const Eigen::VectorXf trunkLogits = trunk->feed(std::span(tokens).subspan(2));
  EXPECT_LE((trunkLogits - atOnce).cwiseAbs().maxCoeff(), 1e-5f);

  const auto fresh = model->decoder(audio);
  const std::vector<int> branchTokens{tokens[0], tokens[1], other};
  EXPECT_LE((branchLogits - fresh->feed(branchTokens)).cwiseAbs().maxCoeff(), 1e-5f);
  EXPECT_EQ(branch->length(), 3);
}

TEST(WhisperDecoder, CandidateLogitsAreThoseOfTheWholeVocabulary) {
  const auto model = Model::load(fixtureFolder());
  const auto audio = model->encode(model->logMel(clipSamples(), 120));
  const std::vector<int> tokens = whispertest::ids(reference()["tokens"]);
  const auto whole = model->decoder(audio);
  const auto some = model->decoder(audio);
  const std::vector<int> candidates{tokens[3], 0, model->config().endOfText, tokens[3]};
  for (std::size_t i = 0; i < 3; ++i) {
    const Eigen::VectorXf all = whole->feed(std::span(&tokens[i], 1));
    const Eigen::VectorXf picked = some->feedFor(std::span(&tokens[i], 1), candidates);
    ASSERT_EQ(picked.size(), 4);
    for (Eigen::Index j = 0; j < picked.size(); ++j) {
      EXPECT_NEAR(picked(j), all(candidates[static_cast<std::size_t>(j)]), 1e-5f) << i << " " << j;
    }
  }
  const int outside = model->config().vocabSize;
  EXPECT_THROW(some->feedFor(std::span(&tokens[3], 1), std::span(&outside, 1)), ModelError);
  EXPECT_EQ(some->length(), 3);
}

// Hypotheses stepped together give the logits each gives alone, step after
// step: of different lengths, branched from one another, over one window
// (attended to in one product) and over two.
TEST(WhisperDecoder, HypothesesFedTogetherGiveTheLogitsEachGivesAlone) {
  const auto model = Model::load(fixtureFolder());
  const auto audio = model->encode(model->logMel(clipSamples(), 120));
  const auto shorter = model->encode(model->logMel(clipSamples(), 60));
  const std::vector<int> tokens = whispertest::ids(reference()["tokens"]);
  ASSERT_GE(tokens.size(), 5u);

  for (const bool twoWindows : {false, true}) {
    SCOPED_TRACE(twoWindows ? "two windows" : "one window");
    std::vector<std::unique_ptr<Model::Decoder>> together, alone;
    const auto start = [&](const std::shared_ptr<const AudioFeatures>& a, std::span<const int> prefix) {
      together.push_back(model->decoder(a));
      together.back()->feed(prefix);
      alone.push_back(model->decoder(a));
      alone.back()->feed(prefix);
    };
    start(audio, std::span(tokens).first(1));
    start(twoWindows ? shorter : audio, std::span(tokens).first(3));
    together.push_back(together[1]->clone());  // a branch of the second
    alone.push_back(alone[1]->clone());

    std::vector<Model::Decoder*> batch;
    for (const auto& d : together) batch.push_back(d.get());
    for (int step = 0; step < 3; ++step) {
      const std::vector<int> next{tokens[1 + static_cast<std::size_t>(step)], tokens[3], tokens[static_cast<std::size_t>(step)]};
      const Eigen::MatrixXf logits = model->feedEach(batch, next);
      ASSERT_EQ(logits.rows(), model->config().vocabSize);
      ASSERT_EQ(logits.cols(), 3);
      for (std::size_t j = 0; j < 3; ++j) {
        const Eigen::VectorXf expected = alone[j]->feed(std::span(&next[j], 1));
        const float scale = std::max(1.0f, expected.cwiseAbs().maxCoeff());
        EXPECT_LE((logits.col(static_cast<Eigen::Index>(j)) - expected).cwiseAbs().maxCoeff(), 1e-5f * scale)
            << "step " << step << " hypothesis " << j;
        EXPECT_EQ(together[j]->length(), alone[j]->length());
      }
    }
  }
}

TEST(WhisperDecoder, HypothesesFedTogetherAreLeftAsTheyWereOnARefusal) {
  const auto model = Model::load(fixtureFolder());
  const auto audio = model->encode(model->logMel(clipSamples(), 120));
  const std::vector<int> tokens = whispertest::ids(reference()["tokens"]);
  const auto a = model->decoder(audio);
  const auto b = model->decoder(audio);
  a->feed(std::span(tokens).first(2));
  const auto copy = a->clone();
  std::vector<Model::Decoder*> batch{a.get(), b.get()};
  const int outside = model->config().vocabSize;
  EXPECT_THROW(model->feedEach(batch, std::vector<int>{tokens[2], outside}), ModelError);
  EXPECT_THROW(model->feedEach(batch, std::vector<int>{tokens[2]}), ModelError);
  std::vector<Model::Decoder*> twice{a.get(), a.get()};
  EXPECT_THROW(model->feedEach(twice, std::vector<int>{tokens[2], tokens[2]}), ModelError);
  EXPECT_EQ(a->length(), 2);
  EXPECT_EQ(b->length(), 0);
  // The refused calls left the cache as it was: a goes on as its copy does.
  const Eigen::MatrixXf logits = model->feedEach(std::vector<Model::Decoder*>{a.get()}, std::vector<int>{tokens[2]});
  EXPECT_LE((logits.col(0) - copy->feed(std::span(&tokens[2], 1))).cwiseAbs().maxCoeff(), 1e-5f);
}

TEST(WhisperDecoder, RefusesTokensOutsideTheVocabularyAndPastTheLastPosition) {
  const auto model = Model::load(fixtureFolder());
  const auto decoder = model->decoder(model->encode(model->logMel(clipSamples(), 120)));
  for (int bad : {-1, model->config().vocabSize}) {
    EXPECT_THROW(decoder->feed(std::span(&bad, 1)), ModelError) << bad;
  }
  EXPECT_EQ(decoder->length(), 0);
  const std::vector<int> full(static_cast<std::size_t>(model->config().maxTargetPositions), 0);
  decoder->feed(full);
  const int one = 0;
  EXPECT_THROW(decoder->feed(std::span(&one, 1)), ModelError);
}

TEST(WhisperFrontEnd, RefusesWindowsTheEncoderCannotTake) {
  const auto model = Model::load(fixtureFolder());
  const std::vector<float> samples = clipSamples();
  for (int frames : {0, 1, 121, 2 * model->config().maxSourcePositions + 2}) {
    EXPECT_THROW(model->logMel(samples, frames), ModelError) << frames;
  }
  // Shorter and longer audio than the window are cut or padded to it.
  EXPECT_EQ(model->logMel(std::span(samples).first(100), 40).cols(), 40);
  EXPECT_EQ(model->logMel(samples, 200).cols(), 200);
}

TEST(Transcription, StartsFromThePromptAndReadsNoSpeechWhereTheReferenceDoes) {
  const auto model = Model::load(fixtureFolder());
  const Config& c = model->config();
  EXPECT_FALSE(c.multilingual);
  EXPECT_EQ(promptTokens(c), (std::vector<int>{c.startOfTranscript, c.noTimestamps}));
  ASSERT_GE(c.noSpeech, 0);

  const std::vector<float> refLogits = readFloats("logits-120.f32");
  const int vocab = c.vocabSize;
  // The reference's tokens begin with the same prompt: its first row is the
  // no-speech position, its second the first written token's.
  Eigen::VectorXf first = Eigen::Map<const Eigen::VectorXf>(refLogits.data(), vocab);
  Eigen::VectorXf second = Eigen::Map<const Eigen::VectorXf>(refLogits.data() + vocab, vocab);
  const double noSpeech = std::exp(static_cast<double>(logProbability(first, c.noSpeech)));
  suppressForTranscription(c, second, true);
  int expectedFirst = 0;
  second.maxCoeff(&expectedFirst);

  const Transcription t = transcribe(*model, clipSamples(), 120, 5);
  EXPECT_NEAR(t.noSpeechProbability, noSpeech, 1e-5);
  ASSERT_FALSE(t.tokens.empty());
  EXPECT_EQ(t.tokens.front(), expectedFirst);
  EXPECT_LE(t.tokens.size(), 5u);
  EXPECT_EQ(t.logProbabilities.size(), t.tokens.size() + 1);
  // A limit of one token: that token, then the end of text's probability
  // where the limit cut it.
  const Transcription one = transcribe(*model, clipSamples(), 120, 1);
  EXPECT_EQ(one.tokens, std::vector<int>{expectedFirst});
  EXPECT_FALSE(one.ended);
  EXPECT_EQ(one.logProbabilities.size(), 2u);
  for (int id : t.tokens) {
    EXPECT_LT(id, c.endOfText) << "a special token or timestamp written";
    EXPECT_TRUE(std::find(c.suppressTokens.begin(), c.suppressTokens.end(), id) == c.suppressTokens.end()) << id;
  }
  for (float lp : t.logProbabilities) EXPECT_LE(lp, 0.0f);
  EXPECT_EQ(t.text, model->tokenizer().decode(t.tokens));
}

TEST(Transcription, SuppressionKeepsTheEndOfTextAndAppliesTheFirstPositionList) {
  const auto model = Model::load(fixtureFolder());
  const Config& c = model->config();
  Eigen::VectorXf later = Eigen::VectorXf::Zero(c.vocabSize);
  Eigen::VectorXf first = later;
  suppressForTranscription(c, later, false);
  suppressForTranscription(c, first, true);
  EXPECT_TRUE(std::isfinite(later(c.endOfText)));
  EXPECT_FALSE(std::isfinite(first(c.endOfText)));  // begin_suppress_tokens names it
  EXPECT_FALSE(std::isfinite(first(220)));
  EXPECT_TRUE(std::isfinite(later(220)));
  for (int id : {c.startOfTranscript, c.noTimestamps, c.noSpeech, c.timestampBegin, c.suppressTokens[0]}) {
    EXPECT_FALSE(std::isfinite(later(id))) << id;
  }
}

}  // namespace
}  // namespace orvim::whisper
