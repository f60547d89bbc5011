// The byte-level BPE against the reference tokenizer's ids on a table of
// texts (written into the fixture by tools/make-whisper-fixture): spaces and
// runs of them, contractions, digits, punctuation, line breaks, accents,
// other scripts and an emoji, whose bytes are split across tokens.

#include "speech/whisper/BpeTokenizer.h"
#include "tests/speech/whisper/WhisperFixture.h"

#include <gtest/gtest.h>

namespace orvim::whisper {
namespace {

TEST(Tokenizer, EncodesAndDecodesAsTheReferenceDoes) {
  const BpeTokenizer tokenizer = BpeTokenizer::fromFolder(whispertest::fixtureFolder());
  const QJsonArray cases = whispertest::reference()["tokenizer"].toArray();
  ASSERT_GE(cases.size(), 10);
  for (const QJsonValue& c : cases) {
    const std::string text = c["text"].toString().toStdString();
    SCOPED_TRACE(text);
    const std::vector<int> expected = whispertest::ids(c["ids"]);
    EXPECT_EQ(tokenizer.encode(text), expected);
    EXPECT_EQ(tokenizer.decode(expected), c["decoded"].toString().toStdString());
  }
}

TEST(Tokenizer, SpecialTokensAreFoundByNameAndLeftOutOfText) {
  const BpeTokenizer tokenizer = BpeTokenizer::fromFolder(whispertest::fixtureFolder());
  const int sot = tokenizer.find("<|startoftranscript|>");
  const int eot = tokenizer.find("<|endoftext|>");
  ASSERT_GE(sot, 0);
  ASSERT_GE(eot, 0);
  EXPECT_EQ(tokenizer.bytes(sot), "<|startoftranscript|>");
  const std::vector<int> five = tokenizer.encode(" five");
  std::vector<int> withSpecials{sot};
  withSpecials.insert(withSpecials.end(), five.begin(), five.end());
  withSpecials.push_back(eot);
  EXPECT_EQ(tokenizer.decode(withSpecials), " five");
  // A token's bytes are the text it stands for, with its leading space.
  std::string spelt;
  for (int id : five) spelt += tokenizer.bytes(id);
  EXPECT_EQ(spelt, " five");
  EXPECT_EQ(tokenizer.find("<|nosuchtoken|>"), -1);
  EXPECT_EQ(tokenizer.bytes(-1), "");
  EXPECT_EQ(tokenizer.bytes(tokenizer.size()), "");
  EXPECT_EQ(tokenizer.decode(std::vector<int>{-5, tokenizer.size() + 3}), "");
}

TEST(Tokenizer, BytesCutInsideACharacterDecodeToTheReplacementCharacter) {
  const BpeTokenizer tokenizer = BpeTokenizer::fromFolder(whispertest::fixtureFolder());
  std::vector<int> ids = tokenizer.encode("\xc3\xa9");  // é, two bytes with no merge of their own
  ASSERT_EQ(ids.size(), 2u);
  EXPECT_EQ(tokenizer.decode(std::span(ids).first(1)), "\xef\xbf\xbd");
}

}  // namespace
}  // namespace orvim::whisper
