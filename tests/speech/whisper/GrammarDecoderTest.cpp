// The grammar-held search over a scripted model: a tokenizer of a few dozen
// tokens and a decoder whose logits come from a table keyed by the tokens
// written so far, on a small grammar. What comes out is always a phrase of
// the grammar, numerals and symbols come back as the grammar's words, the end
// of text waits for a whole phrase, the best-scoring phrase wins and the beam
// keeps it where a greedy search would lose it. Then the acceptance rule's
// verdicts and the numeral readings.

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "speech/CommandGrammar.h"
#include "speech/pocketsphinx/SpeechModelPaths.h"
#include "speech/whisper/AcceptanceRule.h"
#include "speech/whisper/GrammarDecoder.h"
#include "speech/whisper/TokenGrammar.h"

namespace orvim::whisper {
namespace {

const std::vector<std::string> kVocabulary{
    " five", " Five", " two", " three", " one", " twenty", " plus", " minus", " equals", " exit", "five",
    "-", " 5", " 25", " 3", "2", " +", " =", ".", ",", " eleven", " zero", "<|endoftext|>",
    "<|startoftranscript|>", "<|notimestamps|>", "<|nocaptions|>"};

class FakeTokenizer : public Tokenizer {
public:
  const std::string& bytes(int id) const override { return kVocabulary[static_cast<std::size_t>(id)]; }
  // Longest match first, over the ordinary tokens.
  std::vector<int> encode(std::string_view text) const override {
    std::vector<int> ids;
    while (!text.empty()) {
      int best = -1;
      std::size_t length = 0;
      for (int i = 0; i < endOfText(); ++i) {
        const std::string& t = kVocabulary[static_cast<std::size_t>(i)];
        if (t.size() > length && text.substr(0, t.size()) == t) {
          best = i;
          length = t.size();
        }
      }
      if (best < 0) return {};  // not spellable in this vocabulary
      ids.push_back(best);
      text.remove_prefix(length);
    }
    return ids;
  }
  std::string decode(std::span<const int> ids) const override {
    std::string out;
    for (int id : ids) {
      if (id < endOfText()) out += bytes(id);
    }
    return out;
  }
  int find(std::string_view text) const override {
    for (std::size_t i = 0; i < kVocabulary.size(); ++i) {
      if (kVocabulary[i] == text) return static_cast<int>(i);
    }
    return -1;
  }
  int size() const override { return static_cast<int>(kVocabulary.size()); }
  static int endOfText() { return 22; }
};

// Logits by the tokens written after the prompt, joined by "|" (" five| plus");
// "<sot>" for the position after <|startoftranscript|> alone. Tokens a row
// does not name get kDefault.
using Script = std::map<std::string, std::map<std::string, float>>;
constexpr float kDefault = -20.0f;

class FakeModel : public Model {
public:
  explicit FakeModel(Script script) : m_script(std::move(script)) {
    m_config.vocabSize = m_tokenizer.size();
    m_config.endOfText = FakeTokenizer::endOfText();
    m_config.startOfTranscript = 23;
    m_config.noTimestamps = 24;
    m_config.noSpeech = 25;
    m_config.timestampBegin = 26;
  }
  const Config& config() const override { return m_config; }
  const Tokenizer& tokenizer() const override { return m_tokenizer; }
  std::size_t weightBytes() const override { return 0; }
  Eigen::MatrixXf logMel(std::span<const float>, int frames) const override {
    return Eigen::MatrixXf::Zero(m_config.numMelBins, frames);
  }
  // The scripted decoder needs no audio.
  std::shared_ptr<const AudioFeatures> encode(const Eigen::MatrixXf&) const override { return nullptr; }

  class Decoder : public Model::Decoder {
  public:
    explicit Decoder(const FakeModel& model) : m_model(model) {}
    std::unique_ptr<Model::Decoder> clone() const override { return std::make_unique<Decoder>(*this); }
    Eigen::VectorXf feed(std::span<const int> tokens) override {
      m_fed.insert(m_fed.end(), tokens.begin(), tokens.end());
      ++m_model.feeds;
      std::string key = "<sot>";
      if (m_fed.size() >= 2) {
        key.clear();
        for (std::size_t i = 2; i < m_fed.size(); ++i) key += (i > 2 ? "|" : "") + kVocabulary[static_cast<std::size_t>(m_fed[i])];
      }
      Eigen::VectorXf logits = Eigen::VectorXf::Constant(m_model.m_tokenizer.size(), kDefault);
      if (const auto row = m_model.m_script.find(key); row != m_model.m_script.end()) {
        for (const auto& [token, logit] : row->second) logits(m_model.m_tokenizer.find(token)) = logit;
      }
      return logits;
    }
    int length() const override { return static_cast<int>(m_fed.size()); }

  private:
    const FakeModel& m_model;
    std::vector<int> m_fed;
  };
  std::unique_ptr<Model::Decoder> decoder(std::shared_ptr<const AudioFeatures>) const override {
    return std::make_unique<Decoder>(*this);
  }

  mutable int feeds = 0;

private:
  Script m_script;
  FakeTokenizer m_tokenizer;
  Config m_config;
};

// Numbers of one to three digits or "twenty" and a digit, an optional
// operation on a second number, an optional "equals"; or "exit" alone.
const char* kGrammar = R"(<GRAMMAR>
  <RULE NAME="command" TOPLEVEL="ACTIVE">
    <L>
      <P><RULEREF NAME="number"/><O><L><P>plus</P><P>minus</P></L><RULEREF NAME="number"/></O><O>equals</O></P>
      <P>exit</P>
    </L>
  </RULE>
  <RULE NAME="number">
    <L>
      <P MIN="1" MAX="3"><RULEREF NAME="digit"/></P>
      <P><P DISP="two">twenty</P><RULEREF NAME="digit"/></P>
    </L>
  </RULE>
  <RULE NAME="digit"><L><P>zero</P><P>one</P><P>two</P><P>three</P><P>five</P></L></RULE>
</GRAMMAR>)";

CommandGrammar testGrammar() {
  return CommandGrammar::parse(kGrammar, "test.xml", SpeechModelPaths::debianDefault().dictionaryPath);
}

std::vector<std::string> words(const std::string& text) {
  std::vector<std::string> out;
  std::string w;
  for (char c : text + " ") {
    if (c != ' ') {
      w += c;
    } else if (!w.empty()) {
      out.push_back(w);
      w.clear();
    }
  }
  return out;
}

Hearing hearWith(const Script& script, int beamWidth = 4, int maxTokens = 24, bool fullEvidence = false) {
  GrammarDecoderOptions options;
  options.fullEvidence = fullEvidence;
  options.beamWidth = beamWidth;
  options.maxTokens = maxTokens;
  const auto grammar = testGrammar();
  const GrammarDecoder decoder(std::make_shared<FakeModel>(script), grammar, options);
  const std::vector<float> second(16000, 0.0f);
  return decoder.hear(std::span<const float>(second));
}

struct SearchCase {
  const char* rule;
  Script script;
  const char* words;
};

// Each script makes the model write one transcript; the search must give
// the grammar's words for it.
const std::vector<SearchCase>& searchCases() {
  static const std::vector<SearchCase> cases{
      {"a phrase in the grammar's own words",
       {{"", {{" five", 5}}}, {" five", {{" plus", 5}}}, {" five| plus", {{" three", 5}}},
        {" five| plus| three", {{" equals", 5}}}, {" five| plus| three| equals", {{"<|endoftext|>", 5}}}},
       "five plus three equals"},
      {"capitalised at the start",
       {{"", {{" Five", 5}}}, {" Five", {{" minus", 5}}}, {" Five| minus", {{" two", 5}}},
        {" Five| minus| two", {{"<|endoftext|>", 5}}}},
       "five minus two"},
      {"a numeral for a number said as people say it",
       {{"", {{" 25", 5}}}, {" 25", {{"<|endoftext|>", 5}}}},
       "twenty five"},
      {"a numeral for a single digit, symbols for the operator and equals, end punctuation",
       {{"", {{" 5", 5}}}, {" 5", {{" +", 5}}}, {" 5| +", {{" 3", 5}}}, {" 5| +| 3", {{" =", 5}}},
        {" 5| +| 3| =", {{".", 5}}}, {" 5| +| 3| =|.", {{"<|endoftext|>", 5}}}},
       "five plus three equals"},
      {"a hyphenated number",
       {{"", {{" twenty", 5}}}, {" twenty", {{"-", 5}}}, {" twenty|-", {{"five", 5}}},
        {" twenty|-|five", {{"<|endoftext|>", 5}}}},
       "twenty five"},
      {"a numeral the grammar has no spoken words for is read digit by digit",
       {{"", {{" 3", 5}}}, {" 3", {{"2", 5}}}, {" 3|2", {{"<|endoftext|>", 5}}}},
       "three two"},
      {"a word outside the grammar is never written: the best word of the grammar instead",
       {{"", {{" eleven", 9}, {" one", 2}, {" two", 1}}}, {" one", {{"<|endoftext|>", 5}}},
        {" two", {{"<|endoftext|>", 5}}}},
       "one"},
      {"the end of text waits for a whole phrase: an operator needs its number",
       {{"", {{" five", 5}}}, {" five", {{" plus", 5}}}, {" five| plus", {{"<|endoftext|>", 9}, {" two", 1}}},
        {" five| plus| two", {{"<|endoftext|>", 5}}}},
       "five plus two"},
      {"a phrase said alone stays alone: nothing may follow exit",
       {{"", {{" exit", 5}}}, {" exit", {{" five", 9}, {"<|endoftext|>", 1}}}},
       "exit"},
  };
  return cases;
}

TEST(GrammarSearch, GivesTheGrammarsWordsForWhatTheModelWrites) {
  for (const auto& c : searchCases()) {
    SCOPED_TRACE(c.rule);
    const Hearing h = hearWith(c.script);
    EXPECT_EQ(h.words, words(c.words));
    EXPECT_TRUE(testGrammar().phrasesFor(h.words).has_value());
  }
}

// " two" is likelier first, but the model would not end there (its end of
// text loses to a token outside the grammar); " five" then the end scores
// better in all. A greedy search keeps only " two" and must end with it;
// a beam of two keeps " five" and finds the better phrase.
TEST(GrammarSearch, TheBestPhraseInAllWinsAndTheBeamKeepsItWhereGreedyLosesIt) {
  const Script script{{"", {{" two", 3}, {" five", 2.5f}}},
                      {" two", {{" eleven", 6}, {"<|endoftext|>", -2}}},
                      {" five", {{"<|endoftext|>", 6}}}};
  EXPECT_EQ(hearWith(script, 1).words, words("two"));
  EXPECT_EQ(hearWith(script, 2).words, words("five"));
  const Hearing h = hearWith(script, 2);
  EXPECT_LT(h.grammarTotalLogProbability, 0.0);
  EXPECT_GT(h.grammarTotalLogProbability, -1.5) << "the score of \" five\" then the end: about -0.97";
}

TEST(GrammarSearch, TheFreeDecodeAgreesOnlyWhenItSpellsTheSamePhrase) {
  // The model's own best is " 5 + 3", which is the grammar's "five plus three".
  const Script agreeing{{"", {{" 5", 5}}}, {" 5", {{" +", 5}}}, {" 5| +", {{" 3", 5}}},
                        {" 5| +| 3", {{"<|endoftext|>", 5}}}};
  const Hearing a = hearWith(agreeing);
  EXPECT_EQ(a.words, words("five plus three"));
  EXPECT_EQ(a.freeText, " 5 + 3");
  EXPECT_TRUE(a.agrees);
  // Its best is " eleven", outside the grammar.
  const Script apart{{"", {{" eleven", 9}, {" one", 2}}}, {" eleven", {{"<|endoftext|>", 5}}},
                     {" one", {{"<|endoftext|>", 5}}}};
  const Hearing b = hearWith(apart, 4, 24, true);
  EXPECT_EQ(b.words, words("one"));
  EXPECT_EQ(b.freeText, " eleven");
  EXPECT_FALSE(b.agrees);
  EXPECT_LT(b.grammarLogProbability, b.freeLogProbability);
  EXPECT_FALSE(b.accepted);
  // The rule refuses that hearing whatever the free decode writes, so it is
  // left out unless the whole evidence is asked for: the same verdict.
  const Hearing quick = hearWith(apart);
  EXPECT_EQ(quick.words, b.words);
  EXPECT_FALSE(quick.accepted);
  EXPECT_EQ(quick.freeText, "");
  EXPECT_DOUBLE_EQ(quick.noSpeechProbability, b.noSpeechProbability);
  EXPECT_DOUBLE_EQ(quick.grammarTotalLogProbability, b.grammarTotalLogProbability);
}

TEST(GrammarSearch, NothingFitsAndNothingIsAcceptedWhenNoPhraseCanEnd) {
  // One token allowed: the end of text never comes.
  const Script script{{"", {{" five", 5}}}, {" five", {{"<|endoftext|>", 5}}}};
  ASSERT_EQ(hearWith(script).words, words("five"));
  const Hearing h = hearWith(script, 4, 1);
  EXPECT_TRUE(h.words.empty());
  EXPECT_FALSE(h.accepted);
}

TEST(GrammarSearch, TheWindowIsTheUtteranceAndItsMargin) {
  const auto grammar = testGrammar();
  GrammarDecoderOptions options;
  options.windowMarginSeconds = 0.5;
  options.minWindowFrames = 100;
  const GrammarDecoder decoder(std::make_shared<FakeModel>(Script{}), grammar, options);
  // 1.5 s and the 0.5 s margin: 200 frames; an odd count is rounded up, a
  // very short one raised to the least window, a long one cut at 30 s.
  EXPECT_EQ(decoder.windowFrames(24000), 200);
  EXPECT_EQ(decoder.windowFrames(24100), 202);
  EXPECT_EQ(decoder.windowFrames(800), 100);
  EXPECT_EQ(decoder.windowFrames(16000 * 40), 3000);
}

TEST(NumeralReadings, SpokenFirstThenDigitByDigit) {
  const std::vector<std::pair<std::string, std::vector<std::string>>> cases{
      {"5", {"five"}},
      {"25", {"twenty five", "two five"}},
      {"305", {"three hundred and five", "three hundred five", "three zero five"}},
      {"1,000", {"one thousand", "one zero zero zero"}},
      {"12.5", {"twelve point five", "one two point five"}},
      {"007", {"zero zero seven"}},
      {"120045", {"one hundred and twenty thousand and forty five", "one hundred twenty thousand forty five",
                  "one two zero zero four five"}},
      {"1,00", {}},
      {"1.2.3", {}},
  };
  for (const auto& [numeral, expected] : cases) {
    SCOPED_TRACE(numeral);
    std::vector<std::vector<std::string>> want;
    for (const auto& e : expected) want.push_back(words(e));
    EXPECT_EQ(numeralReadings(numeral), want);
  }
}

TEST(AcceptanceRule, VerdictsOnEvidence) {
  const AcceptanceRule rule = AcceptanceRule::fitted();
  struct Row {
    const char* what;
    double noSpeech;
    double perToken;
    double freePerToken;
    bool agrees;
    bool words;
    bool accepted;
  };
  const std::vector<Row> rows{
      {"a clear command the free decode also wrote", 0.02, -0.2, -0.15, true, true, true},
      {"a likely command the free decode wrote as something else", 0.05, -0.4, -0.3, false, true, true},
      {"silence: the model says no speech and the grammar is forced", 0.95, -6.0, -1.0, false, true, false},
      {"speech outside the grammar: the free decode is far likelier", 0.1, -5.0, -0.2, false, true, false},
      {"nothing of the grammar fits at all", 0.0, 0.0, -0.1, false, false, false},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    Hearing h;
    h.noSpeechProbability = r.noSpeech;
    h.grammarLogProbability = r.perToken;
    h.grammarTotalLogProbability = r.perToken * 3;
    h.freeLogProbability = r.freePerToken;
    h.agrees = r.agrees;
    if (r.words) h.words = {"five"};
    EXPECT_EQ(rule.accepts(h), r.accepted) << "score " << rule.score(h);
  }
}

// The free decode is skipped only where no free evidence could turn the
// verdict into an acceptance; the silence and out-of-grammar hearings above
// are such, the clear commands are not.
TEST(AcceptanceRule, RefusesBeforeTheFreeDecodeOnlyWhatNoFreeDecodeCouldSave) {
  struct Row {
    double noSpeech;
    double perToken;
    bool words;
    bool refused;
  };
  const std::vector<Row> rows{
      {0.02, -0.2, true, false}, {0.05, -0.4, true, false}, {0.95, -6.0, true, true},
      {0.1, -5.0, true, true},   {0.0, 0.0, false, true},   {0.6, -1.0, true, false},
  };
  AcceptanceRule rising = AcceptanceRule::fitted();
  rising.gapPerToken = 0.5;  // a less likely free decode raises the score
  for (const AcceptanceRule& rule : {AcceptanceRule::fitted(), rising}) {
    for (const Row& r : rows) {
      SCOPED_TRACE(testing::Message() << "gap weight " << rule.gapPerToken << ", no speech " << r.noSpeech
                                      << ", per token " << r.perToken);
      Hearing h;
      h.noSpeechProbability = r.noSpeech;
      h.grammarLogProbability = r.perToken;
      h.grammarTotalLogProbability = r.perToken * 3;
      if (r.words) h.words = {"five"};
      const bool refused = rule.refusesWhateverTheFreeDecode(h);
      if (rule.gapPerToken <= 0.0) {
        EXPECT_EQ(refused, r.refused);
      }
      bool anyAccepted = false;
      for (const double free : {0.0, -0.05, -1.0, -8.0, -30.0}) {
        for (const bool agrees : {false, true}) {
          h.freeLogProbability = free;
          h.agrees = agrees;
          anyAccepted = anyAccepted || rule.accepts(h);
        }
      }
      if (refused) {
        EXPECT_FALSE(anyAccepted);
      }
      if (rule.gapPerToken > 0.0 && r.words) {
        EXPECT_FALSE(refused);
      }
    }
  }
}

}  // namespace
}  // namespace orvim::whisper
