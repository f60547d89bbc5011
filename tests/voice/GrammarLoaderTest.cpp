// The XML command grammar: the shipped g.xml and the faults the loader must
// refuse with the line (and word or element) named.

#include <gtest/gtest.h>

#include <optional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "platform/core/OrvimError.h"
#include "platform/speech/CommandGrammar.h"
#include "platform/speech/RecoResult.h"
#include "platform/speech/RecognitionEngine.h"
#include "platform/speech/SpeechErrors.h"

using namespace orvim;

namespace {

// Each load and parse in these tests checks its words against this one dictionary, so whether a
// word counts as known depends on the installed speech model and not on the XML alone.
const std::string kDictionary = SpeechModelPaths::debianDefault().dictionaryPath;

// Splits on any whitespace and swallows runs of it, so an empty text gives an empty list.
// elementsFor and phrasesFor take single words: "divided by" reaches them as "divided", "by", and
// the grammar has to join the two again.
std::vector<std::string> words(const std::string& text) {
  std::istringstream in(text);
  std::vector<std::string> out;
  for (std::string w; in >> w;) out.push_back(w);
  return out;
}

struct PhraseCase {
  // Doubles as the test's name once the characters other than letters and digits are replaced, so
  // two rules in one table must still differ after that; gtest refuses duplicate names.
  const char* rule;
  const char* spoken;
  std::optional<std::string> phraseText;  // nothing: not a phrase of the grammar
};

// The grammar is parsed once per suite instead of once per row. SaidAsPeopleSayIt inherits these
// hooks, so its suite loads a grammar of its own into the same pointer. The pointer is good only
// between a suite's set-up and tear-down, which works because gtest finishes one suite before it
// starts the next.
class ShippedGrammar : public ::testing::TestWithParam<PhraseCase> {
protected:
  static void SetUpTestSuite() {
    grammar = new CommandGrammar(CommandGrammar::loadFromFile(ORVIM_SOURCE_DIR "/voice/g.xml", kDictionary));
  }
  static void TearDownTestSuite() { delete grammar; }
  // Static because SetUpTestSuite runs before a fixture object exists.
  static CommandGrammar* grammar;
};
CommandGrammar* ShippedGrammar::grammar = nullptr;

// Reads the same elements twice, with only the last argument of GetText changed. For "nine divided
// by three equals", true gives the display texts, "nine divided three equals", and false must give
// back the spoken words unchanged.
TEST_P(ShippedGrammar, GivesThePhraseTextWithDisplayTexts) {
  const auto elements = grammar->elementsFor(words(GetParam().spoken));
  // A row without a text expects refusal and has to end here, since the lines below dereference
  // the result.
  if (!GetParam().phraseText) {
    EXPECT_FALSE(elements.has_value());
    return;
  }
  // ASSERT rather than EXPECT: it leaves the test, so an empty optional is never dereferenced
  // below.
  ASSERT_TRUE(elements.has_value());
  EXPECT_EQ(RecoPhraseInfo(*elements).GetText(0, -1, true), *GetParam().phraseText);
  EXPECT_EQ(RecoPhraseInfo(*elements).GetText(0, -1, false), GetParam().spoken);
}

// The refused rows mark the edges of the accepted ones. "point" is a phrase by itself, yet "plus
// point" and "point equals" are not, because inside an expression a point needs digits after it,
// as in "point five".
INSTANTIATE_TEST_SUITE_P(
    Phrases, ShippedGrammar,
    ::testing::Values(
        PhraseCase{"all clear shows as AC", "all clear", "AC"},
        PhraseCase{"divided by shows as divided", "nine divided by three equals", "nine divided three equals"},
        PhraseCase{"digit strings", "one two three", "one two three"},
        PhraseCase{"a number may start with point", "point five", "point five"},
        PhraseCase{"point digits after a number", "one two point zero five plus three", "one two point zero five plus three"},
        PhraseCase{"point alone", "point", "point"},
        PhraseCase{"an operator alone", "divided by", "divided"},
        PhraseCase{"an operator continues the last result", "times four equals", "times four equals"},
        PhraseCase{"equals alone", "equals", "equals"},
        PhraseCase{"whole phrase", "to the power of", "to the power of"},
        PhraseCase{"whole phrase of two words", "save colors", "save colors"},
        PhraseCase{"whole phrases stand alone", "two toggle", std::nullopt},
        PhraseCase{"no number after point", "one point", std::nullopt},
        PhraseCase{"no second point", "one point two point three", std::nullopt},
        PhraseCase{"no point alone after an operator", "plus point", std::nullopt},
        PhraseCase{"no point alone before equals", "point equals", std::nullopt},
        PhraseCase{"by belongs to divided", "five by two", std::nullopt}),
    [](const auto& row) {
      // gtest takes only letters, digits and underscores in a parameter name, so "no second point"
      // becomes "no_second_point". The cast to unsigned char matters because std::isalnum is
      // undefined for negative char values.
      std::string name = row.param.rule;
      for (char& c : name) c = std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
      return name;
    });

// Numbers and operators as people say them come out as the words the phrase
// interpreter knows; an utterance with a phrase inside it comes out as the
// phrases in order ("|" between them), as if said with pauses between them.
class SaidAsPeopleSayIt : public ShippedGrammar {};

// Uses phrasesFor, which may cut one utterance into several phrases, where elementsFor in the base
// suite yields the elements of a single one. "fifty percent" comes back as two phrases and is
// compared as "five zero|percent".
TEST_P(SaidAsPeopleSayIt, GivesThePhrasesInOrder) {
  const auto phrases = grammar->phrasesFor(words(GetParam().spoken));
  if (!GetParam().phraseText) {
    EXPECT_FALSE(phrases.has_value());
    return;
  }
  ASSERT_TRUE(phrases.has_value());
  std::string texts;
  // The bar is added only when texts already holds something, so a single phrase carries none and
  // can be compared directly with a plain row such as "one two".
  for (const auto& phrase : *phrases) texts += (texts.empty() ? "" : "|") + RecoPhraseInfo(phrase).GetText(0, -1, true);
  EXPECT_EQ(texts, *GetParam().phraseText);
}

// Numbers are expected as the digits one would key in, with zeros filled for the places not
// spoken: "forty thousand and five" is 40005, hence "four zero zero zero five". Lead-ins such as
// "what is" leave no text but still need a number after them. Phrases like "percent" and "delete"
// may sit inside an utterance, while "exit" and "save colors" may not, so "two exit" is refused
// whole instead of being cut in two.
INSTANTIATE_TEST_SUITE_P(
    Phrasings, SaidAsPeopleSayIt,
    ::testing::Values(
        PhraseCase{"teen", "twelve", "one two"},
        PhraseCase{"ten", "ten", "one zero"},
        PhraseCase{"tens alone", "twenty", "two zero"},
        PhraseCase{"tens and units", "twenty five", "two five"},
        PhraseCase{"hundred", "one hundred", "one zero zero"},
        PhraseCase{"hundred and unit", "three hundred and five", "three zero five"},
        PhraseCase{"hundred unit without and", "three hundred five", "three zero five"},
        PhraseCase{"hundred and teen", "three hundred and twelve", "three one two"},
        PhraseCase{"hundred and tens", "six hundred and forty two", "six four two"},
        PhraseCase{"thousand and teen", "two thousand and twelve", "two zero one two"},
        PhraseCase{"thousand and unit", "forty thousand and five", "four zero zero zero five"},
        PhraseCase{"hundred thousand", "one hundred thousand", "one zero zero zero zero zero"},
        PhraseCase{"six digits", "nine hundred ninety nine thousand nine hundred ninety nine", "nine nine nine nine nine nine"},
        PhraseCase{"thousand and hundreds", "twelve thousand three hundred and forty five", "one two three four five"},
        PhraseCase{"naught for zero", "naught point five", "zero point five"},
        PhraseCase{"oh for zero", "oh point five", "zero point five"},
        PhraseCase{"oh inside digits", "one oh five", "one zero five"},
        PhraseCase{"number then point digits", "twelve point five", "one two point five"},
        PhraseCase{"numbers in an expression", "twelve plus three equals", "one two plus three equals"},
        PhraseCase{"multiplied by", "five multiplied by three equals", "five times three equals"},
        PhraseCase{"times by", "times by two", "times two"},
        PhraseCase{"x", "four x two", "four times two"},
        PhraseCase{"over", "six over two equals", "six divided two equals"},
        PhraseCase{"divide by and is", "nine divide by three is", "nine divided three equals"},
        PhraseCase{"take away and makes", "eight take away two makes", "eight minus two equals"},
        PhraseCase{"add and equal", "one add one equal", "one plus one equals"},
        PhraseCase{"clear", "clear", "AC"},
        PhraseCase{"clear all", "clear all", "AC"},
        PhraseCase{"cancel", "cancel", "AC"},
        PhraseCase{"what is shows nothing", "what is five plus three", "five plus three"},
        PhraseCase{"what's shows nothing", "what's twenty times two equals", "two zero times two equals"},
        PhraseCase{"power inside", "two to the power of three equals", "two|to the power of|three equals"},
        PhraseCase{"percent after a number", "fifty percent", "five zero|percent"},
        PhraseCase{"delete after an expression", "five plus three delete", "five plus three|delete"},
        PhraseCase{"sign then more", "seven sign plus two", "seven|sign|plus two"},
        PhraseCase{"two inside phrases in a row", "five percent delete", "five|percent|delete"},
        PhraseCase{"equals after an inside phrase", "fifty percent equals", "five zero|percent|equals"},
        PhraseCase{"a digit string stays one phrase", "one two three plus four", "one two three plus four"},
        PhraseCase{"window phrases only alone", "two exit", std::nullopt},
        PhraseCase{"save colors only alone", "save colors five", std::nullopt},
        PhraseCase{"what is needs a number", "what is", std::nullopt},
        PhraseCase{"no hundred alone", "hundred", std::nullopt},
        PhraseCase{"no two numbers in a row", "twenty twenty", std::nullopt},
        PhraseCase{"no hundred hundred", "one hundred hundred", std::nullopt}),
    [](const auto& row) {
      // The apostrophe is replaced too: "what's shows nothing" becomes "what_s_shows_nothing",
      // which stays distinct from "what_is_shows_nothing".
      std::string name = row.param.rule;
      for (char& c : name) c = std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
      return name;
    });

// Every word the phrase interpreter acts on can be said on its own, and its
// phrase text is that word.
TEST(ShippedGrammarWords, EachCommandWordIsAPhraseOnItsOwn) {
  // Loaded locally because a plain TEST does not run the ShippedGrammar hooks that fill the shared
  // pointer.
  const auto grammar = CommandGrammar::loadFromFile(ORVIM_SOURCE_DIR "/voice/g.xml", kDictionary);
  // Pairs of spoken words and display text. They differ only for "divided by" and "all clear"; a
  // new command word needs a row here to be covered.
  const std::vector<std::pair<std::string, std::string>> table = {
      {"zero", "zero"},   {"one", "one"},         {"two", "two"},     {"three", "three"},
      {"four", "four"},   {"five", "five"},       {"six", "six"},     {"seven", "seven"},
      {"eight", "eight"}, {"nine", "nine"},       {"plus", "plus"},   {"minus", "minus"},
      {"times", "times"}, {"divided by", "divided"}, {"point", "point"}, {"equals", "equals"},
      {"all clear", "AC"}, {"to the power of", "to the power of"}, {"percent", "percent"},
      {"sign", "sign"},   {"delete", "delete"},   {"toggle", "toggle"}, {"save colors", "save colors"},
      {"exit", "exit"}};
  for (const auto& [spoken, text] : table) {
    // All rows share one test body, so the trace is what tells which spoken text failed. The
    // ASSERT below ends the whole loop at the first refused one.
    SCOPED_TRACE(spoken);
    const auto elements = grammar.elementsFor(words(spoken));
    ASSERT_TRUE(elements.has_value());
    EXPECT_EQ(RecoPhraseInfo(*elements).GetText(0, -1, true), text);
  }
}

// Compares sizes: if the full dictionary were kept instead of the grammar's own words, the entries
// would outnumber the words.
TEST(ShippedGrammarWords, AreAllInTheDictionaryAndNoMore) {
  const auto grammar = CommandGrammar::loadFromFile(ORVIM_SOURCE_DIR "/voice/g.xml", kDictionary);
  // Only these entries are loaded into the decoder.
  EXPECT_EQ(grammar.words().size(), grammar.dictionary().entries().size());
  // Both words are spoken but displayed differently: "divided by" shows as "divided" and "naught"
  // as "zero". Finding them here shows that words() holds the spoken forms and not the display
  // texts.
  EXPECT_EQ(grammar.words().count("by"), 1u);
  EXPECT_EQ(grammar.words().count("naught"), 1u);
}

struct FaultCase {
  // Used as the test name without any replacing, so it may hold only letters, digits and
  // underscores.
  const char* name;
  const char* xml;
  SpeechErrorNumber number;
  // Each entry must occur somewhere in the message; their order and the wording between them are
  // left open.
  std::vector<std::string> mentions;
};

class GrammarFaults : public ::testing::TestWithParam<FaultCase> {};

TEST_P(GrammarFaults, AreRefusedNamingTheLine) {
  try {
    CommandGrammar::parse(GetParam().xml, "test.xml", kDictionary);
    // Reached only when parse returns normally. FAIL returns from the test instead of throwing, so
    // the handler below does not see it.
    FAIL() << "accepted";
  } catch (const OrvimError& e) {
    EXPECT_EQ(e.number(), toInt(GetParam().number)) << e.messageText();
    for (const auto& m : GetParam().mentions) EXPECT_NE(e.messageText().find(m), std::string::npos) << e.messageText();
  }
}

INSTANTIATE_TEST_SUITE_P(
    Faults, GrammarFaults,
    ::testing::Values(
        FaultCase{"malformed", "<GRAMMAR>\n<RULE NAME=\"a\" TOPLEVEL=\"ACTIVE\">\n<P>one</RULE>\n</GRAMMAR>",
                  SpeechErrorNumber::GrammarMalformed, {"test.xml, line 3", "malformed XML"}},
        FaultCase{"unknown_element",
                  "<GRAMMAR>\n<RULE NAME=\"a\" TOPLEVEL=\"ACTIVE\">\n<P>one</P>\n<ITEM>two</ITEM>\n</RULE>\n</GRAMMAR>",
                  SpeechErrorNumber::GrammarUnknownElement, {"line 4", "<ITEM>"}},
        FaultCase{"unknown_word",
                  "<GRAMMAR>\n<RULE NAME=\"a\" TOPLEVEL=\"ACTIVE\">\n<L>\n<P>one</P>\n<P>eleventyfive</P>\n</L>\n</RULE>\n</GRAMMAR>",
                  SpeechErrorNumber::GrammarUnknownWord, {"line 5", "\"eleventyfive\""}},
        FaultCase{"display_text_is_no_word",
                  "<GRAMMAR>\n<RULE NAME=\"a\" TOPLEVEL=\"ACTIVE\"><P DISP=\"AC\">AC</P></RULE>\n</GRAMMAR>",
                  SpeechErrorNumber::GrammarUnknownWord, {"line 2", "\"AC\""}},
        FaultCase{"undefined_rule",
                  "<GRAMMAR>\n<RULE NAME=\"a\" TOPLEVEL=\"ACTIVE\">\n<RULEREF NAME=\"b\"/>\n</RULE>\n</GRAMMAR>",
                  SpeechErrorNumber::GrammarInvalid, {"line 3", "\"b\""}},
        FaultCase{"recursive_rule",
                  "<GRAMMAR>\n<RULE NAME=\"a\" TOPLEVEL=\"ACTIVE\">\n<P>one</P><O><RULEREF NAME=\"a\"/></O>\n</RULE>\n</GRAMMAR>",
                  SpeechErrorNumber::GrammarInvalid, {"line 2", "refers to itself"}},
        FaultCase{"no_top_level_rule", "<GRAMMAR>\n<RULE NAME=\"a\"><P>one</P></RULE>\n</GRAMMAR>",
                  SpeechErrorNumber::GrammarInvalid, {"TOPLEVEL"}},
        FaultCase{"unknown_attribute",
                  "<GRAMMAR>\n<RULE NAME=\"a\" TOPLEVEL=\"ACTIVE\"><P PRON=\"W AH N\">one</P></RULE>\n</GRAMMAR>",
                  SpeechErrorNumber::GrammarUnknownAttribute, {"line 2", "PRON"}},
        FaultCase{"weight_above_one",
                  "<GRAMMAR>\n<RULE NAME=\"a\" TOPLEVEL=\"ACTIVE\"><P WEIGHT=\"2\">one</P></RULE>\n</GRAMMAR>",
                  SpeechErrorNumber::GrammarInvalid, {"line 2", "WEIGHT"}},
        FaultCase{"weight_not_a_number",
                  "<GRAMMAR>\n<RULE NAME=\"a\" TOPLEVEL=\"ACTIVE\">\n<P WEIGHT=\"half\">one</P></RULE>\n</GRAMMAR>",
                  SpeechErrorNumber::GrammarInvalid, {"line 3", "WEIGHT"}}),
    [](const auto& row) { return std::string(row.param.name); });

TEST(GrammarFile, MissingFileIsFileNotFoundWithItsPath) {
  try {
    CommandGrammar::loadFromFile("/nonexistent/g.xml", kDictionary);
    FAIL() << "accepted";
  } catch (const OrvimError& e) {
    // This number comes from the general ErrorNumber and not from SpeechErrorNumber, so a missing
    // file can be told from a faulty grammar.
    EXPECT_EQ(e.number(), static_cast<int>(ErrorNumber::FileNotFound));
    EXPECT_EQ(e.messageText(), "File not found: /nonexistent/g.xml");
  }
}

TEST(PhraseInfo, GetTextJoinsTheChosenElements) {
  // Each pair is the spoken text, then the display text. The last element has an empty display
  // text, as a word that is heard but not shown.
  const RecoPhraseInfo info({{"nine", "nine"}, {"divided by", "divided"}, {"three", "three"}, {"um", ""}});
  // A count of -1 takes everything from the start index on. The empty display text adds no word
  // and no trailing space.
  EXPECT_EQ(info.GetText(0, -1, true), "nine divided three");
  EXPECT_EQ(info.GetText(0, -1, false), "nine divided by three um");
  EXPECT_EQ(info.GetText(1, 1, true), "divided");
  // A count past the end is cut to what is there: elements 2 and 3 are taken, and only "three"
  // shows.
  EXPECT_EQ(info.GetText(2, 10, true), "three");
  // A start index beyond the four elements gives an empty text, not an error.
  EXPECT_EQ(info.GetText(7, -1, true), "");
}

}  // namespace
