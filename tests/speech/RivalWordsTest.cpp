// The choice of rival words: phone edit distance, the closeness limit and the
// dictionary scan that picks the words near a phrase's words.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <set>
#include <string>

#include "core/OrvimError.h"
#include "speech/PronunciationDictionary.h"

namespace orvim {
namespace {

constexpr const char* kDebianDictionary = "/usr/share/pocketsphinx/model/en-us/cmudict-en-us.dict";

class DictionaryFile {
public:
  explicit DictionaryFile(const std::string& text) : m_path(testing::TempDir() + "rival-words.dict") {
    std::ofstream(m_path) << text;
  }
  ~DictionaryFile() { std::remove(m_path.c_str()); }
  const std::string& path() const { return m_path; }

private:
  std::string m_path;
};

TEST(PhoneDistance, CountsWholePhoneEdits) {
  EXPECT_EQ(PronunciationDictionary::phoneDistance("T AA G AH L", "T AA G AH L"), 0u);
  EXPECT_EQ(PronunciationDictionary::phoneDistance("T AA G AH L", "T AA P AH L"), 1u);      // substitution
  EXPECT_EQ(PronunciationDictionary::phoneDistance("EH G Z IH T", "EH G Z IH T S"), 1u);  // insertion
  EXPECT_EQ(PronunciationDictionary::phoneDistance("S EY V", "EY V"), 1u);                // deletion
  EXPECT_EQ(PronunciationDictionary::phoneDistance("T AA G AH L", "K AE N S AH L"), 4u);
  // Phones, not letters: AA and AE differ as a whole.
  EXPECT_EQ(PronunciationDictionary::phoneDistance("AA", "AE"), 1u);
  EXPECT_EQ(PronunciationDictionary::phoneDistance("", "S EY V"), 3u);
}

TEST(ClosenessLimit, HalfThePhonesBetweenOneAndTwo) {
  EXPECT_EQ(PronunciationDictionary::closenessLimit(1), 1u);
  EXPECT_EQ(PronunciationDictionary::closenessLimit(3), 1u);
  EXPECT_EQ(PronunciationDictionary::closenessLimit(4), 2u);
  EXPECT_EQ(PronunciationDictionary::closenessLimit(9), 2u);
}

TEST(LoadClose, KeepsWordsWithinTheLimitOfAnyTargetPronunciation) {
  const DictionaryFile file(
      "toggle T AA G AH L\n"
      "topple T AA P AH L\n"        // 1 edit
      "total T OW T AH L\n"         // 2 edits
      "cancel K AE N S AH L\n"      // 4 edits
      "save S EY V\n"
      "safe S EY F\n"               // 1 edit from a 3-phone word
      "sane S EY N\n"
      "say S EY\n"                  // 1 edit
      "a EY\n"                      // 2 edits: beyond the limit of 1
      "plus P L AH S\n"
      "x.ray EH K S R EY\n"         // not a plain word
      "beagles B IY G AH L Z\n"     // 3 edits
      "taggle(2) T AE G AH L\n"     // an alternate pronunciation alone
      "togal T OW G AH L # a comment\n");
  const auto targets = PronunciationDictionary::load(file.path(), {"toggle", "save"});
  const auto close = PronunciationDictionary::loadClose(file.path(), targets, {"sane"});
  std::set<std::string> words;
  for (const auto& [word, prons] : close.entries()) words.insert(word);
  EXPECT_EQ(words, (std::set<std::string>{"topple", "total", "safe", "say", "taggle", "togal"}));
  EXPECT_EQ(close.pronunciations("togal"), std::vector<std::string>{"T OW G AH L"});
}

TEST(LoadClose, OnTheModelDictionary) {
  const auto targets = PronunciationDictionary::load(kDebianDictionary, {"exit", "colors"});
  const auto close = PronunciationDictionary::loadClose(kDebianDictionary, targets, {"color"});
  EXPECT_TRUE(close.contains("exits"));
  EXPECT_TRUE(close.contains("collars"));
  EXPECT_FALSE(close.contains("exit"));   // the targets themselves
  EXPECT_FALSE(close.contains("color"));  // excluded
  EXPECT_FALSE(close.contains("seven"));
  // Every kept pronunciation is within the limit of one of the targets'.
  for (const auto& [word, prons] : close.entries()) {
    for (const auto& pron : prons) {
      bool near = false;
      for (const auto& [target, targetProns] : targets.entries()) {
        for (const auto& t : targetProns) {
          const std::size_t phones = static_cast<std::size_t>(std::count(t.begin(), t.end(), ' ')) + 1;
          near = near || PronunciationDictionary::phoneDistance(pron, t) <=
                             PronunciationDictionary::closenessLimit(phones);
        }
      }
      EXPECT_TRUE(near) << word << " " << pron;
    }
  }
}

TEST(LoadClose, UnreadableFileIsAnError) {
  EXPECT_THROW(PronunciationDictionary::loadClose("/nonexistent/dict", PronunciationDictionary(), {}), OrvimError);
}

}  // namespace
}  // namespace orvim
