// The XML command grammar: the shipped g.xml and the faults the loader must
// refuse with the line (and word or element) named.

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>
#include <functional>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "core/OrvimError.h"
#include "speech/CommandGrammar.h"
#include "speech/RecoResult.h"
#include "speech/pocketsphinx/RecognitionEngine.h"
#include "speech/pocketsphinx/WordGraph.h"

#include <fsg_model.h>

using namespace orvim;

namespace {

const std::string kDictionary = SpeechModelPaths::debianDefault().dictionaryPath;

std::vector<std::string> words(const std::string& text) {
  std::istringstream in(text);
  std::vector<std::string> out;
  for (std::string w; in >> w;) out.push_back(w);
  return out;
}

struct PhraseCase {
  const char* rule;
  const char* spoken;
  std::optional<std::string> phraseText;  // nothing: not a phrase of the grammar
};

void PrintTo(const PhraseCase& c, std::ostream* os) { *os << "\"" << c.spoken << "\""; }

std::string phraseCaseName(const ::testing::TestParamInfo<PhraseCase>& row) {
  std::string name = row.param.rule;
  for (char& c : name) c = std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
  return name;
}

class ShippedGrammar : public ::testing::TestWithParam<PhraseCase> {
protected:
  static void SetUpTestSuite() {
    grammar = new CommandGrammar(CommandGrammar::loadFromFile(ORVIM_SOURCE_DIR "/voice/g.xml", kDictionary));
  }
  static void TearDownTestSuite() { delete grammar; }
  static CommandGrammar* grammar;
};
CommandGrammar* ShippedGrammar::grammar = nullptr;

TEST_P(ShippedGrammar, GivesThePhraseTextWithDisplayTexts) {
  const auto elements = grammar->elementsFor(words(GetParam().spoken));
  if (!GetParam().phraseText) {
    EXPECT_FALSE(elements.has_value());
    return;
  }
  ASSERT_TRUE(elements.has_value());
  EXPECT_EQ(RecoPhraseInfo(*elements).GetText(0, -1, true), *GetParam().phraseText);
  EXPECT_EQ(RecoPhraseInfo(*elements).GetText(0, -1, false), GetParam().spoken);
}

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
    phraseCaseName);

// Numbers and operators as people say them come out as the words the phrase
// interpreter knows; an utterance with a phrase inside it comes out as the
// phrases in order ("|" between them), as if said with pauses between them.
class SaidAsPeopleSayIt : public ShippedGrammar {};

TEST_P(SaidAsPeopleSayIt, GivesThePhrasesInOrder) {
  const auto phrases = grammar->phrasesFor(words(GetParam().spoken));
  if (!GetParam().phraseText) {
    EXPECT_FALSE(phrases.has_value());
    return;
  }
  ASSERT_TRUE(phrases.has_value());
  std::string texts;
  for (const auto& phrase : *phrases) texts += (texts.empty() ? "" : "|") + RecoPhraseInfo(phrase).GetText(0, -1, true);
  EXPECT_EQ(texts, *GetParam().phraseText);
}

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
    phraseCaseName);

// Every word the phrase interpreter acts on can be said on its own, and its
// phrase text is that word.
TEST(ShippedGrammarWords, EachCommandWordIsAPhraseOnItsOwn) {
  const auto grammar = CommandGrammar::loadFromFile(ORVIM_SOURCE_DIR "/voice/g.xml", kDictionary);
  const std::vector<std::pair<std::string, std::string>> table = {
      {"zero", "zero"},   {"one", "one"},         {"two", "two"},     {"three", "three"},
      {"four", "four"},   {"five", "five"},       {"six", "six"},     {"seven", "seven"},
      {"eight", "eight"}, {"nine", "nine"},       {"plus", "plus"},   {"minus", "minus"},
      {"times", "times"}, {"divided by", "divided"}, {"point", "point"}, {"equals", "equals"},
      {"all clear", "AC"}, {"to the power of", "to the power of"}, {"percent", "percent"},
      {"sign", "sign"},   {"delete", "delete"},   {"toggle", "toggle"}, {"save colors", "save colors"},
      {"exit", "exit"}};
  for (const auto& [spoken, text] : table) {
    SCOPED_TRACE(spoken);
    const auto elements = grammar.elementsFor(words(spoken));
    ASSERT_TRUE(elements.has_value());
    EXPECT_EQ(RecoPhraseInfo(*elements).GetText(0, -1, true), text);
  }
}

TEST(ShippedGrammarWords, AreAllInTheDictionaryAndNoMore) {
  const auto grammar = CommandGrammar::loadFromFile(ORVIM_SOURCE_DIR "/voice/g.xml", kDictionary);
  // Only these entries are loaded into the decoder.
  EXPECT_EQ(grammar.words().size(), grammar.dictionary().entries().size());
  EXPECT_EQ(grammar.words().count("by"), 1u);
  EXPECT_EQ(grammar.words().count("naught"), 1u);
}

struct FaultCase {
  const char* name;
  const char* xml;
  ErrorNumber number;
  std::vector<std::string> mentions;
};

void PrintTo(const FaultCase& c, std::ostream* os) { *os << c.name; }

class GrammarFaults : public ::testing::TestWithParam<FaultCase> {};

TEST_P(GrammarFaults, AreRefusedNamingTheLine) {
  try {
    CommandGrammar::parse(GetParam().xml, "test.xml", kDictionary);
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
                  ErrorNumber::GrammarMalformed, {"test.xml, line 3", "malformed XML"}},
        FaultCase{"unknown_element",
                  "<GRAMMAR>\n<RULE NAME=\"a\" TOPLEVEL=\"ACTIVE\">\n<P>one</P>\n<ITEM>two</ITEM>\n</RULE>\n</GRAMMAR>",
                  ErrorNumber::GrammarUnknownElement, {"line 4", "<ITEM>"}},
        FaultCase{"unknown_word",
                  "<GRAMMAR>\n<RULE NAME=\"a\" TOPLEVEL=\"ACTIVE\">\n<L>\n<P>one</P>\n<P>eleventyfive</P>\n</L>\n</RULE>\n</GRAMMAR>",
                  ErrorNumber::GrammarUnknownWord, {"line 5", "\"eleventyfive\""}},
        FaultCase{"display_text_is_no_word",
                  "<GRAMMAR>\n<RULE NAME=\"a\" TOPLEVEL=\"ACTIVE\"><P DISP=\"AC\">AC</P></RULE>\n</GRAMMAR>",
                  ErrorNumber::GrammarUnknownWord, {"line 2", "\"AC\""}},
        FaultCase{"undefined_rule",
                  "<GRAMMAR>\n<RULE NAME=\"a\" TOPLEVEL=\"ACTIVE\">\n<RULEREF NAME=\"b\"/>\n</RULE>\n</GRAMMAR>",
                  ErrorNumber::GrammarInvalid, {"line 3", "\"b\""}},
        FaultCase{"recursive_rule",
                  "<GRAMMAR>\n<RULE NAME=\"a\" TOPLEVEL=\"ACTIVE\">\n<P>one</P><O><RULEREF NAME=\"a\"/></O>\n</RULE>\n</GRAMMAR>",
                  ErrorNumber::GrammarInvalid, {"line 2", "refers to itself"}},
        FaultCase{"no_top_level_rule", "<GRAMMAR>\n<RULE NAME=\"a\"><P>one</P></RULE>\n</GRAMMAR>",
                  ErrorNumber::GrammarInvalid, {"TOPLEVEL"}},
        FaultCase{"unknown_attribute",
                  "<GRAMMAR>\n<RULE NAME=\"a\" TOPLEVEL=\"ACTIVE\"><P PRON=\"W AH N\">one</P></RULE>\n</GRAMMAR>",
                  ErrorNumber::GrammarUnknownAttribute, {"line 2", "PRON"}},
        FaultCase{"weight_above_one",
                  "<GRAMMAR>\n<RULE NAME=\"a\" TOPLEVEL=\"ACTIVE\"><P WEIGHT=\"2\">one</P></RULE>\n</GRAMMAR>",
                  ErrorNumber::GrammarInvalid, {"line 2", "WEIGHT"}},
        FaultCase{"weight_zero",
                  "<GRAMMAR>\n<RULE NAME=\"a\" TOPLEVEL=\"ACTIVE\">\n<P WEIGHT=\"0\">one</P></RULE>\n</GRAMMAR>",
                  ErrorNumber::GrammarInvalid, {"line 3", "WEIGHT"}},
        FaultCase{"weight_not_a_number",
                  "<GRAMMAR>\n<RULE NAME=\"a\" TOPLEVEL=\"ACTIVE\">\n<P WEIGHT=\"half\">one</P></RULE>\n</GRAMMAR>",
                  ErrorNumber::GrammarInvalid, {"line 3", "WEIGHT"}},
        FaultCase{"min_above_max",
                  "<GRAMMAR>\n<RULE NAME=\"a\" TOPLEVEL=\"ACTIVE\">\n<P MIN=\"3\" MAX=\"2\">one</P></RULE>\n</GRAMMAR>",
                  ErrorNumber::GrammarInvalid, {"line 3", "MIN and MAX"}},
        FaultCase{"negative_min",
                  "<GRAMMAR>\n<RULE NAME=\"a\" TOPLEVEL=\"ACTIVE\">\n<P MIN=\"-1\">one</P></RULE>\n</GRAMMAR>",
                  ErrorNumber::GrammarInvalid, {"line 3", "MIN and MAX"}},
        FaultCase{"max_zero",
                  "<GRAMMAR>\n<RULE NAME=\"a\" TOPLEVEL=\"ACTIVE\">\n<O MAX=\"0\">one</O></RULE>\n</GRAMMAR>",
                  ErrorNumber::GrammarInvalid, {"line 3", "MIN and MAX"}},
        FaultCase{"two_rules_of_one_name",
                  "<GRAMMAR>\n<RULE NAME=\"a\" TOPLEVEL=\"ACTIVE\"><P>one</P></RULE>\n"
                  "<RULE NAME=\"a\"><P>two</P></RULE>\n</GRAMMAR>",
                  ErrorNumber::GrammarInvalid, {"line 3", "\"a\" is defined twice"}},
        FaultCase{"the_first_unknown_word_is_named",
                  "<GRAMMAR>\n<RULE NAME=\"a\" TOPLEVEL=\"ACTIVE\">\n<L>\n<P>zzfirstword</P>\n<P>one</P>\n"
                  "<P>aaseconds</P>\n</L>\n</RULE>\n</GRAMMAR>",
                  ErrorNumber::GrammarUnknownWord, {"line 4", "\"zzfirstword\""}}),
    [](const auto& row) { return std::string(row.param.name); });

// Only the top-level rules are phrases: a rule the others refer to is not
// recognised on its own.
TEST(GrammarRules, APhraseOfARuleThatIsNotTopLevelIsNotAcceptedOnItsOwn) {
  const auto grammar = CommandGrammar::parse(
      "<GRAMMAR><RULE NAME=\"top\" TOPLEVEL=\"ACTIVE\"><P>one <RULEREF NAME=\"inner\"/></P></RULE>"
      "<RULE NAME=\"inner\"><P>two</P></RULE></GRAMMAR>",
      "rules.xml", kDictionary);
  EXPECT_TRUE(grammar.elementsFor({"one", "two"}).has_value());
  EXPECT_FALSE(grammar.elementsFor({"two"}).has_value());
}

// Hostile grammars: each is refused with the usual message, quickly and
// within bounded memory. The reader runs in a child process whose address
// space and time are limited, so that a stack overflow or a runaway
// allocation fails its case instead of ending the whole run.

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kAddressSanitizer = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kAddressSanitizer = true;
#else
constexpr bool kAddressSanitizer = false;
#endif
#else
constexpr bool kAddressSanitizer = false;
#endif

// Address space the reader may take beyond what the process already has.
constexpr rlim_t kExtraAddressSpace = 512u << 20;
constexpr unsigned kSecondsAllowed = 20;

// "<number>: <message>" of the refusal, "accepted", or what ended the child.
std::string parseInChild(const std::string& xml) {
  int fds[2];
  if (pipe(fds) != 0) return "no pipe";
  const pid_t pid = fork();
  if (pid == 0) {
    close(fds[0]);
    if (!kAddressSanitizer) {
      // The sanitizer reserves a huge address space of its own.
      std::ifstream statm("/proc/self/statm");
      unsigned long pages = 0;
      statm >> pages;
      const rlim_t limit = static_cast<rlim_t>(pages) * static_cast<rlim_t>(sysconf(_SC_PAGESIZE)) + kExtraAddressSpace;
      const rlimit bound{limit, limit};
      setrlimit(RLIMIT_AS, &bound);
    }
    alarm(kSecondsAllowed);
    std::string out;
    try {
      CommandGrammar::parse(xml, "test.xml", kDictionary);
      out = "accepted";
    } catch (const OrvimError& e) {
      out = std::to_string(e.number()) + ": " + e.messageText();
    } catch (const std::exception& e) {
      out = std::string("exception: ") + e.what();
    }
    for (std::size_t done = 0; done < out.size();) {
      const ssize_t n = write(fds[1], out.data() + done, out.size() - done);
      if (n <= 0) break;
      done += static_cast<std::size_t>(n);
    }
    _exit(0);
  }
  close(fds[1]);
  std::string out;
  char buffer[4096];
  for (ssize_t n; (n = read(fds[0], buffer, sizeof buffer)) > 0;) out.append(buffer, static_cast<std::size_t>(n));
  close(fds[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  if (WIFSIGNALED(status)) return "killed by signal " + std::to_string(WTERMSIG(status));
  if (WEXITSTATUS(status) != 0) return "exited with " + std::to_string(WEXITSTATUS(status));
  return out;
}

std::string nestedPhrases(int depth) {
  // GRAMMAR on line 1, RULE on line 2, the n-th <P> on line n + 2.
  std::string xml = "<GRAMMAR>\n<RULE NAME=\"a\" TOPLEVEL=\"ACTIVE\">\n";
  for (int i = 0; i < depth; ++i) xml += "<P>\n";
  xml += "one";
  for (int i = 0; i < depth; ++i) xml += "</P>";
  return xml + "\n</RULE>\n</GRAMMAR>\n";
}

// Rule r0 says "one"; each further rule says the one before it twice, so rule
// n expands to 2^n words. Rule n stands on line n + 2; the last is top level.
std::string doublingRules(int count) {
  std::string xml = "<GRAMMAR>\n<RULE NAME=\"r0\"><P>one</P></RULE>\n";
  for (int i = 1; i < count; ++i) {
    const std::string previous = "r" + std::to_string(i - 1);
    xml += "<RULE NAME=\"r" + std::to_string(i) + "\"" + (i + 1 == count ? " TOPLEVEL=\"ACTIVE\"" : "") +
           "><RULEREF NAME=\"" + previous + "\"/><RULEREF NAME=\"" + previous + "\"/></RULE>\n";
  }
  return xml + "</GRAMMAR>\n";
}

// Rule n refers to rule n + 1 through a <P> (its elements 2n + 1 and 2n + 2
// levels deep); the last says "one" inside two <P> (as deep), so the
// deepest element lies 2 * count levels deep. The first rule is top level;
// rule n stands on line n + 2.
std::string ruleChain(int count) {
  std::string xml = "<GRAMMAR>\n";
  for (int i = 0; i + 1 < count; ++i) {
    xml += "<RULE NAME=\"r" + std::to_string(i) + "\"" + (i == 0 ? " TOPLEVEL=\"ACTIVE\"" : "") +
           "><P><RULEREF NAME=\"r" + std::to_string(i + 1) + "\"/></P></RULE>\n";
  }
  return xml + "<RULE NAME=\"r" + std::to_string(count - 1) + "\"><P><P>one</P></P></RULE>\n</GRAMMAR>\n";
}

// count rules side by side, each saying "one"; the last is top level.
std::string manyRules(int count) {
  std::string xml = "<GRAMMAR>\n";
  for (int i = 0; i < count; ++i) {
    xml += "<RULE NAME=\"r" + std::to_string(i) + "\"" + (i + 1 == count ? " TOPLEVEL=\"ACTIVE\"" : "") +
           "><P>one</P></RULE>\n";
  }
  return xml + "</GRAMMAR>\n";
}

// A start tag cut short inside an empty list: its 29-character name, then a
// tab and the given bytes. 58 bytes without them.
std::string truncatedLongTag(const std::string& after) {
  const std::string xml = "<GRAMMAR><RULE NAME=\"C\"><L><RULEEF" + std::string(23, 'F') + "\t" + after;
  return xml;
}

std::string oneRule(const std::string& body) {
  return "<GRAMMAR>\n<RULE NAME=\"a\" TOPLEVEL=\"ACTIVE\">\n" + body + "\n</RULE>\n</GRAMMAR>\n";
}

struct HostileCase {
  const char* name;
  std::function<std::string()> xml;
  std::string expected;  // the whole outcome of the child
  friend void PrintTo(const HostileCase& c, std::ostream* os) { *os << c.name; }
};

class HostileGrammars : public ::testing::TestWithParam<HostileCase> {};

TEST_P(HostileGrammars, AreRefusedWithTheUsualMessage) {
  EXPECT_EQ(parseInChild(GetParam().xml()), GetParam().expected);
}

const std::string kInvalid = std::to_string(toInt(ErrorNumber::GrammarInvalid)) + ": test.xml, line ";
const std::string kMalformed = std::to_string(toInt(ErrorNumber::GrammarMalformed)) + ": test.xml, line ";

INSTANTIATE_TEST_SUITE_P(
    Hostile, HostileGrammars,
    ::testing::Values(
        HostileCase{"nesting_one_over_the_bound", [] { return nestedPhrases(65); },
                    kInvalid + "67: elements nested deeper than 64 levels"},
        HostileCase{"nesting_20000_deep", [] { return nestedPhrases(20000); },
                    kInvalid + "67: elements nested deeper than 64 levels"},
        // The element name must outlive the reader's buffer, which the long
        // tag name that follows makes it reallocate; and an XML error inside
        // an element is the XML error, not an empty element.
        HostileCase{"truncated_long_tag_58_bytes", [] { return truncatedLongTag(""); },
                    kMalformed + "1: malformed XML: Premature end of document."},
        HostileCase{"truncated_long_tag_and_control_bytes",
                    [] { return truncatedLongTag(std::string("\0\0\0\x01\x02\x7f", 6)); },
                    kMalformed + "1: malformed XML: Expected '>' or '/', but got ''."},
        HostileCase{"xml_error_inside_an_empty_element",
                    [] { return oneRule("<P>\n<L>\n</P>"); },
                    kMalformed + "5: malformed XML: Opening and ending tag mismatch."},
        HostileCase{"forty_doubling_rules", [] { return doublingRules(40); },
                    kInvalid + "17: the rule \"r15\" expands to more than 20000 states"},
        // Each rule fits; the two top-level rules together do not.
        HostileCase{"two_rules_of_12000_words",
                    [] {
                      const std::string body = "><P MIN=\"1000\" MAX=\"1000\"><P MIN=\"12\" MAX=\"12\">one</P></P></RULE>\n";
                      return "<GRAMMAR>\n<RULE NAME=\"a\" TOPLEVEL=\"ACTIVE\"" + body + "<RULE NAME=\"b\" TOPLEVEL=\"ACTIVE\"" +
                             body + "</GRAMMAR>\n";
                    },
                    kInvalid + "3: the grammar expands to more than 20000 states"},
        // The unbounded repeat's own copy counts: 999 copies of 20 words,
        // the loop state and one copy more is 20001 states.
        HostileCase{"unbounded_repeat_counts_its_copy",
                    [] { return oneRule("<P MIN=\"999\" MAX=\"INF\"><P MIN=\"20\" MAX=\"20\">one</P></P>"); },
                    kInvalid + "2: the rule \"a\" expands to more than 20000 states"},
        HostileCase{"repeat_count_of_two_billion", [] { return oneRule("<P MAX=\"2000000000\">one</P>"); },
                    kInvalid + "3: a repeat count above 1000"},
        HostileCase{"minimum_count_of_two_billion", [] { return oneRule("<P MIN=\"2000000000\" MAX=\"INF\">one</P>"); },
                    kInvalid + "3: a repeat count above 1000"},
        HostileCase{"repeats_within_repeats",
                    [] { return oneRule("<P MIN=\"1000\" MAX=\"1000\"><P MIN=\"1000\" MAX=\"1000\">one</P></P>"); },
                    kInvalid + "2: the rule \"a\" expands to more than 20000 states"},
        // n optional words in a row: n * n empty transitions once closed.
        HostileCase{"chain_of_400_optional_words",
                    [] {
                      std::string chain;
                      for (int i = 0; i < 400; ++i) chain += "<O>one</O>";
                      return oneRule("<P>" + chain + "</P>");
                    },
                    kInvalid + "2: the grammar expands to more than 50000 empty transitions"},
        HostileCase{"five_megabyte_phrase",
                    [] {
                      std::string words;
                      while (words.size() < 5'000'000) words += "one two three ";
                      return oneRule("<P>" + words + "</P>");
                    },
                    kInvalid + "3: more than 20000 words"},
        HostileCase{"rule_references_deeper_than_the_bound", [] { return ruleChain(65); },
                    kInvalid + "66: the rule \"r64\" nests elements and rule references deeper than 128 levels"},
        HostileCase{"chain_of_9000_rules", [] { return ruleChain(9000); },
                    kInvalid + "66: the rule \"r64\" nests elements and rule references deeper than 128 levels"}),
    [](const auto& row) { return std::string(row.param.name); });

// 222 optional words in a row and n more top-level rules of one word each
// (each adds one closed empty transition): 49951 + n of them.
std::string emptyTransitions(int extraRules) {
  std::string xml = "<GRAMMAR>\n<RULE NAME=\"a\" TOPLEVEL=\"ACTIVE\">\n<P>";
  for (int i = 0; i < 222; ++i) xml += "<O>one</O>";
  xml += "</P>\n</RULE>\n";
  for (int i = 0; i < extraRules; ++i) {
    xml += "<RULE NAME=\"r" + std::to_string(i) + "\" TOPLEVEL=\"ACTIVE\"><P>two</P></RULE>\n";
  }
  return xml + "</GRAMMAR>\n";
}

// The closed empty transitions' limit holds to the one: 50000 load, 50001
// do not.
TEST(HostileGrammarBounds, OneEmptyTransitionPastTheLimitIsRefused) {
  EXPECT_EQ(CommandGrammar::parse(emptyTransitions(49), "test.xml", kDictionary).graph().nulls.size(),
            static_cast<std::size_t>(CommandGrammar::kMaxEmptyTransitions));
  EXPECT_EQ(parseInChild(emptyTransitions(50)), kInvalid + "2: the grammar expands to more than 50000 empty transitions");
}

// A weight of 1 is no weight at all; 0 is refused (above, with the faults).
TEST(GrammarWeights, AWeightOfOneIsAccepted) {
  const auto grammar = CommandGrammar::parse(oneRule("<P WEIGHT=\"1\">one</P>"), "test.xml", kDictionary);
  for (const auto& e : grammar.graph().nulls) EXPECT_DOUBLE_EQ(e.probability, 1.0);
  EXPECT_TRUE(grammar.elementsFor({"one"}).has_value());
}

// An unbounded repeat of something that may say nothing loops back through
// empty transitions; none of the closed ones leads from a state to itself
// (the decoder would follow such a loop without end).
TEST(WordGraph, NoEmptyTransitionLeadsFromAStateToItself) {
  for (const char* body : {"<P MAX=\"INF\"><O>one</O></P>", "<P MIN=\"0\" MAX=\"INF\"><O>one</O><O>two</O></P>",
                           "<O MAX=\"INF\"><L><O>one</O><P>two</P></L></O>",
                           // The loop state reached first through a weight,
                           // then again from itself at probability 1.
                           "<P WEIGHT=\"0.5\" MAX=\"INF\"><O>one</O></P>"}) {
    SCOPED_TRACE(body);
    const auto grammar = CommandGrammar::parse(oneRule(body), "test.xml", kDictionary);
    for (const auto& e : grammar.graph().nulls) EXPECT_NE(e.from, e.to);
    EXPECT_TRUE(grammar.elementsFor({"one", "one"}).has_value());
  }
}

// The largest grammars within the bounds still load.
TEST(HostileGrammarBounds, GrammarsAtTheBoundsAreAccepted) {
  EXPECT_EQ(parseInChild(nestedPhrases(64)), "accepted");
  EXPECT_EQ(parseInChild(doublingRules(15)), "accepted");  // 2^14 words
  EXPECT_EQ(parseInChild(oneRule("<P MIN=\"0\" MAX=\"1000\">one</P>")), "accepted");
  EXPECT_EQ(parseInChild(ruleChain(64)), "accepted");  // 128 levels
  EXPECT_EQ(parseInChild(manyRules(20000)), "accepted");
}

// A WEIGHT weighs the way into its element: the empty transitions that lead
// to a word carry the product of the weights around it, the best chain's
// where several lead there.
TEST(GrammarWeights, TheWayToAWordCarriesTheProductOfItsWeights) {
  const auto grammar = CommandGrammar::parse(
      "<GRAMMAR><RULE NAME=\"a\" TOPLEVEL=\"ACTIVE\"><L>"
      "<P>one</P><P WEIGHT=\"0.25\"><P WEIGHT=\"0.5\">two</P></P><P WEIGHT=\"0.5\"><O>three</O></P>"
      "</L></RULE></GRAMMAR>",
      "weights.xml", kDictionary);
  const auto& graph = grammar.graph();
  const auto intoWord = [&](const std::string& word) {
    for (const auto& arc : graph.words) {
      if (arc.word != word) continue;
      for (const auto& e : graph.nulls) {
        if (e.from == 0 && e.to == arc.from) return e.probability;
      }
      if (arc.from == 0) return 1.0;
    }
    return -1.0;
  };
  EXPECT_DOUBLE_EQ(intoWord("one"), 1.0);
  EXPECT_DOUBLE_EQ(intoWord("two"), 0.125);
  EXPECT_DOUBLE_EQ(intoWord("three"), 0.5);
  // Saying nothing of the optional element is weighed too.
  double toEnd = -1.0;
  for (const auto& e : graph.nulls) {
    if (e.from == 0 && e.to == 1) toEnd = e.probability;
  }
  EXPECT_DOUBLE_EQ(toEnd, 0.5);
}

// Where a weighed chain and an unweighed one of empty transitions lead to
// the same state, the closed transition carries the better, whichever is
// found first: saying nothing here skips the unweighed optional "two".
TEST(GrammarWeights, TheBetterOfTwoEmptyChainsIsKept) {
  for (const char* body : {"<L><P WEIGHT=\"0.5\"><O>one</O></P><O>two</O></L>",
                           "<L><O>two</O><P WEIGHT=\"0.5\"><O>one</O></P></L>"}) {
    SCOPED_TRACE(body);
    const auto grammar = CommandGrammar::parse(oneRule(body), "test.xml", kDictionary);
    double toEnd = -1.0;
    for (const auto& e : grammar.graph().nulls) {
      if (e.from == 0 && e.to == 1) toEnd = e.probability;
    }
    EXPECT_DOUBLE_EQ(toEnd, 1.0);
  }
}

// Weights nested inside each other multiply; a product too small for a
// double (1e-300 * 1e-300 is 0) still gives the decoder a score that fits
// its 32 bits and weighs the way down at least as much as either weight.
TEST(GrammarWeights, ProductsTooSmallForADoubleStillScoreWithinTheDecodersRange) {
  const auto grammar = CommandGrammar::parse(
      oneRule("<L><P WEIGHT=\"1e-300\">one</P><P WEIGHT=\"1e-300\"><P WEIGHT=\"1e-300\">two</P></P></L>"),
      "test.xml", kDictionary);
  logmath_t* lmath = logmath_init(1.0001, 0, 0);
  const float lw = 6.5f;  // the decoder's language weight
  fsg_model_t* fsg = WordGraph(grammar.graph()).build("weights", lmath, lw, 0, 1);
  const auto intoWord = [&](const std::string& word) {
    for (const auto& arc : grammar.graph().words) {
      if (arc.word != word) continue;
      const fsg_link_t* link = fsg_model_null_trans(fsg, 0, arc.from);
      if (link != nullptr) return static_cast<long long>(fsg_link_logs2prob(link));
    }
    return 1LL;
  };
  const long long single = intoWord("one");
  const long long nested = intoWord("two");
  EXPECT_LT(single, 0);
  EXPECT_LE(nested, single);
  // The decoder adds such scores up along a path and to its acoustic
  // scores: far from the 32-bit bound, as a single weight's is.
  EXPECT_GT(nested, std::numeric_limits<std::int32_t>::min() / 8);
  fsg_model_free(fsg);
  logmath_free(lmath);
}

// The limits are judged on the reader's count of the graph, made before it
// is built: it must be the count of the graph that is built, for the
// shipped grammar, every grammar the fuzzer keeps, and the shapes that
// add states of their own (weights, unbounded and optional repeats, lists).
TEST(GrammarSize, TheReadersCountIsTheBuiltGraphsSize) {
  namespace fs = std::filesystem;
  std::vector<std::pair<std::string, std::string>> grammars;  // name, text
  const auto readText = [](const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  };
  grammars.emplace_back("g.xml", readText(ORVIM_SOURCE_DIR "/voice/g.xml"));
  for (const char* folder : {"seeds", "regressions"}) {
    for (const auto& entry : fs::directory_iterator(fs::path(ORVIM_SOURCE_DIR "/tests/fuzz/grammar") / folder)) {
      grammars.emplace_back(entry.path().filename().string(), readText(entry.path()));
    }
  }
  for (const char* body :
       {"<P WEIGHT=\"0.5\">one</P>", "<L><P WEIGHT=\"0.5\">one</P><P WEIGHT=\"0.25\"><O>two</O></P></L>",
        "<P MIN=\"2\" MAX=\"INF\"><L><P>one</P><P WEIGHT=\"0.5\">two</P></L></P>",
        "<O MIN=\"1\" MAX=\"4\"><P WEIGHT=\"0.1\">one</P>two</O>"}) {
    grammars.emplace_back(body, oneRule(body));
  }
  int built = 0;
  for (const auto& [name, xml] : grammars) {
    SCOPED_TRACE(name);
    std::optional<CommandGrammar> grammar;
    try {
      grammar = CommandGrammar::parse(xml, name, kDictionary);
    } catch (const OrvimError&) {
      continue;  // refused before it is built
    }
    ++built;
    EXPECT_EQ(grammar->countedSize().first, grammar->graph().states);
    EXPECT_EQ(grammar->countedSize().second, static_cast<long long>(grammar->graph().words.size()));
  }
  EXPECT_GE(built, 6);
}

// Whether the word graph leads from state 0 to state 1 through the words,
// taking at most one empty transition before each word and after the last:
// as the decoder follows them, which is why they come closed.
bool graphAccepts(const CommandGrammar::ExpandedGraph& graph, const std::vector<std::string>& spoken) {
  const auto withEmpty = [&](std::set<int> states) {
    const std::set<int> before = states;
    for (const auto& [from, to, probability] : graph.nulls) {
      if (before.count(from) != 0) states.insert(to);
    }
    return states;
  };
  std::set<int> at = withEmpty({0});
  for (const auto& word : spoken) {
    std::set<int> next;
    for (const auto& arc : graph.words) {
      if (arc.word == word && at.count(arc.from) != 0) next.insert(arc.to);
    }
    at = withEmpty(next);
  }
  return at.count(1) != 0;
}

TEST(WordGraph, EmptyTransitionsAreClosedSoOneStepReachesPastEverySkippedPart) {
  const auto grammar = CommandGrammar::parse(
      oneRule("<P><O>one</O><O>two</O><P MIN=\"0\" MAX=\"2\"><O>three</O></P><L><P>four</P><O>five</O></L></P>"),
      "test.xml", kDictionary);
  const struct {
    const char* spoken;
    bool accepted;
  } table[] = {{"", true},          {"four", true},           {"one", true},      {"two three", true},
               {"three three", true}, {"one two three five", true}, {"two one", false}, {"three three three", false},
               {"four five", false}};
  for (const auto& row : table) {
    SCOPED_TRACE(row.spoken);
    EXPECT_EQ(graphAccepts(grammar.graph(), words(row.spoken)), row.accepted);
  }
}

TEST(WordGraph, ShippedGrammarAcceptsItsPhrasesAndNoOthers) {
  const auto grammar = CommandGrammar::loadFromFile(ORVIM_SOURCE_DIR "/voice/g.xml", kDictionary);
  for (const char* phrase : {"one two point zero five plus three", "divided by", "point five", "all clear",
                             "times four equals", "equals"}) {
    EXPECT_TRUE(graphAccepts(grammar.graph(), words(phrase))) << phrase;
  }
  for (const char* phrase : {"one point", "plus point", "two toggle", "five by two"}) {
    EXPECT_FALSE(graphAccepts(grammar.graph(), words(phrase))) << phrase;
  }
}

TEST(GrammarFile, MissingFileIsFileNotFoundWithItsPath) {
  try {
    CommandGrammar::loadFromFile("/nonexistent/g.xml", kDictionary);
    FAIL() << "accepted";
  } catch (const OrvimError& e) {
    EXPECT_EQ(e.number(), static_cast<int>(ErrorNumber::FileNotFound));
    EXPECT_EQ(e.messageText(), "File not found: /nonexistent/g.xml");
  }
}

TEST(PhraseInfo, GetTextJoinsTheChosenElements) {
  const RecoPhraseInfo info({{"nine", "nine"}, {"divided by", "divided"}, {"three", "three"}, {"um", ""}});
  EXPECT_EQ(info.GetText(0, -1, true), "nine divided three");
  EXPECT_EQ(info.GetText(0, -1, false), "nine divided by three um");
  EXPECT_EQ(info.GetText(1, 1, true), "divided");
  EXPECT_EQ(info.GetText(2, 10, true), "three");
  EXPECT_EQ(info.GetText(7, -1, true), "");
}

}  // namespace
