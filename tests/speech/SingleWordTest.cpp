// Words said on their own: the rejection rule's treatment of a rival phrase
// that sounds the same, and synthesised single words through the program's
// pipeline, each with a pause before and after.

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "speech/CommandGrammar.h"
#include "speech/RecoResult.h"
#include "speech/pocketsphinx/RecognitionEngine.h"
#include "speech/RecognitionPipeline.h"
#include "speech/pocketsphinx/RejectionRule.h"
#include "speech/WavFileSource.h"
#include "tests/speech/ShippedRecogniser.h"
#include "tests/support/Synthesise.h"

using namespace orvim;

namespace {

// Evidence of a clear one-word command ("two" alone) whose n-best gap is
// the given one.
RecognitionEvidence clearWord(double gap) {
  RecognitionEvidence e;
  e.scorePerFrame = -2.0;
  e.worstWord = -4.0;
  e.energyRangeDb = 45.0;
  e.agreesWithFreeWords = false;  // the free words heard another word
  e.freeWordDistance = 1.0;
  e.nbestGap = gap;
  e.frames = 70;
  return e;
}

TEST(RejectionRuleSoundAlike, ARivalThatScoresTheSameCountsAsNoRival) {
  const RejectionRule rule = RejectionRule::fitted();
  const double cap = RecognitionEvidence::kNbestGapCap;
  EXPECT_DOUBLE_EQ(rule.score(clearWord(0.0)), rule.score(clearWord(cap)));
  EXPECT_TRUE(rule.accepts(clearWord(0.0)));
  // Any real gap still counts as measured: a near rival of other sound is
  // doubt, less than a sound-alike.
  EXPECT_LT(rule.score(clearWord(0.05)), rule.score(clearWord(0.0)));
  EXPECT_LT(rule.score(clearWord(0.05)), rule.score(clearWord(1.0)));
  // Unknown gap: the bound still covers the sound-alike completion.
  EXPECT_GE(rule.upperBound(clearWord(0.0), true, false), rule.score(clearWord(0.0)));
}

TEST(RejectionRuleSoundAlike, NeverCostsTheUtterance) {
  // With a weight that favours small gaps, a gap of 0 keeps its own value.
  RejectionRule rule = RejectionRule::fitted();
  rule.nbestGap = -0.4;
  EXPECT_DOUBLE_EQ(rule.score(clearWord(0.0)) - rule.score(clearWord(1.0)), 0.4);
}

// Single words synthesised as tools/make-test-audio does (16 kHz mono,
// half a second of silence before and after), decoded with the shipped
// model, grammar and rule.
class SingleWordAudio : public ::testing::Test {
protected:
  static void SetUpTestSuite() {
    dir = new QTemporaryDir();
  }
  static void TearDownTestSuite() { delete dir; }

  static std::string synthesise(const std::string& synthesiser, const std::string& voice, const std::string& text) {
    return speechtest::synthesise(dir->path().toStdString(), synthesiser, voice, text);
  }

  static std::vector<std::string> recognise(const std::string& file) {
    return speechtest::ShippedRecogniser::get().recognise(WavFileSource::readAll(file));
  }

  static QTemporaryDir* dir;
};
QTemporaryDir* SingleWordAudio::dir = nullptr;

using Texts = std::vector<std::string>;

TEST_F(SingleWordAudio, PointAloneIsRecognised) {
  EXPECT_EQ(recognise(synthesise("flite", "rms", "point")), Texts{"point"});
  EXPECT_EQ(recognise(synthesise("espeak-ng", "en-us", "point")), Texts{"point"});
}

TEST_F(SingleWordAudio, TwoAloneIsRecognised) {
  EXPECT_EQ(recognise(synthesise("flite", "rms", "two")), Texts{"two"});
  // Voices whose "two" alone has a rival phrase of the same sound, and
  // whose free words hear "to".
  EXPECT_EQ(recognise(synthesise("flite", "kal", "two")), Texts{"two"});
  EXPECT_EQ(recognise(synthesise("flite", "slt", "two")), Texts{"two"});
}

}  // namespace
