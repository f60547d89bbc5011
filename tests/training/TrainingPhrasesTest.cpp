// The training phrases against the shipped grammar: each is a phrase of it,
// and together they say every word of it, and every whole phrase, several
// times.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <sstream>

#include "speech/CommandGrammar.h"
#include "speech/pocketsphinx/RecognitionEngine.h"
#include "training/TrainingPhrases.h"

namespace orvim {
namespace {

// Extraction skips runs of whitespace, so doubled spaces give no empty words and an empty phrase
// gives an empty list.
std::vector<std::string> wordsOf(const std::string& phrase) {
  std::istringstream in(phrase);
  std::vector<std::string> words;
  for (std::string w; in >> w;) words.push_back(w);
  return words;
}

// The word sequences of a rule whose body lists plain phrases.
std::vector<std::string> alternativesOf(const CommandGrammar& grammar, const std::string& rule) {
  std::vector<std::string> phrases;
  for (const auto& r : grammar.rules()) {
    if (r.name != rule) continue;
    // Held in a std::function so that it can call itself by name. It goes depth first and appends
    // to one string, so the words come out in spoken order whatever nodes group them.
    std::function<void(const CommandGrammar::Node&, std::string&)> words = [&](const CommandGrammar::Node& n,
                                                                               std::string& into) {
      if (n.kind == CommandGrammar::Node::Kind::Word) into += (into.empty() ? "" : " ") + n.word;
      for (const auto& c : n.children) words(c, into);
    };
    const CommandGrammar::Node* list = &r.body;
    // Steps down through wrappers with a single child to reach the list of alternatives. A node
    // with no child or several ends the walk, so children[0] exists whenever it is read.
    while (list->kind != CommandGrammar::Node::Kind::Alternatives && list->children.size() == 1) {
      list = &list->children[0];
    }
    for (const auto& alternative : list->children) {
      std::string phrase;
      words(alternative, phrase);
      phrases.push_back(phrase);
    }
  }
  // An unknown rule name gives an empty list, not an error, so the caller has to assert that
  // something was found.
  return phrases;
}

class TrainingPhrases : public ::testing::Test {
protected:
  CommandGrammar grammar = CommandGrammar::loadFromFile(ORVIM_SOURCE_DIR "/voice/g.xml",
                                                        SpeechModelPaths::debianDefault().dictionaryPath);
  const std::vector<std::string>& phrases = trainingPhrases();
};

TEST_F(TrainingPhrases, EachIsAPhraseOfTheGrammar) {
  EXPECT_GE(phrases.size(), 40u);
  EXPECT_LE(phrases.size(), 60u);
  for (const auto& phrase : phrases) {
    EXPECT_TRUE(grammar.elementsFor(wordsOf(phrase)).has_value()) << phrase;
  }
}

TEST_F(TrainingPhrases, SayEveryWordOfTheGrammarAtLeastThreeTimes) {
  std::map<std::string, int> said;
  for (const auto& phrase : phrases) {
    for (const auto& w : wordsOf(phrase)) ++said[w];
  }
  // With no words the loop below would check nothing and still pass.
  ASSERT_FALSE(grammar.words().empty());
  // Indexing the map with a word that was not said inserts 0, so such a word fails as 0 against 3.
  for (const auto& word : grammar.words()) EXPECT_GE(said[word], 3) << word;
}

TEST_F(TrainingPhrases, SayEveryWholePhraseAtLeastThreeTimesApart) {
  const std::vector<std::string> whole = alternativesOf(grammar, "wholePhrase");
  ASSERT_FALSE(whole.empty());
  for (const auto& w : whole) {
    std::vector<std::size_t> at;
    for (std::size_t i = 0; i < phrases.size(); ++i) {
      // The whole text must match: a longer phrase that contains this one does not count.
      // Positions are kept rather than a count, so that the gaps can be checked below: 4, 9, 10
      // fails on the last gap of 1.
      if (phrases[i] == w) at.push_back(i);
    }
    EXPECT_GE(at.size(), 3u) << w;
    // In varied places: never twice in a row.
    for (std::size_t k = 1; k < at.size(); ++k) EXPECT_GT(at[k] - at[k - 1], 1u) << w;
  }
}

}  // namespace
}  // namespace orvim
