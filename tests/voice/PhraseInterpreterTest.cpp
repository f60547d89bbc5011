/*
 * Checks how the text of a recognized phrase becomes an action, and that the action is then
 * carried out on a PhraseTarget. One table of texts and expected actions feeds two tests: the
 * first compares the result of interpretPhrase, the second runs RC_Recognition against a target
 * that records its calls and compares the whole list. Further tests spell out the recorded lines
 * by hand, including the key numbers, so they do not depend on the enum conversion the table test
 * shares with the recorder.
 */
#include "voice/PhraseInterpreter.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "voice/PhraseTarget.h"

namespace orvim {

// Readable failure output for the action tables.
void PrintTo(const PhraseAction& action, std::ostream* out) {
  // gtest finds this function through the namespace of PhraseAction, so it must stay in orvim
  // itself, outside the unnamed namespace below. A kind without a case here prints nothing.
  switch (action.kind) {
    case PhraseAction::Kind::Keys:
      *out << "Keys{";
      // Keys print as their enum numbers: Digit9 and Divide give "Keys{ 9 13 }", and an empty list
      // gives "Keys{ }".
      for (KeypadCommand key : action.keys) {
        *out << ' ' << static_cast<int>(key);
      }
      *out << " }";
      return;
    case PhraseAction::Kind::ToggleTrays:
      *out << "ToggleTrays";
      return;
    case PhraseAction::Kind::SaveColors:
      *out << "SaveColors";
      return;
    case PhraseAction::Kind::ExitProgram:
      *out << "ExitProgram";
      return;
  }
}

namespace {

using K = KeypadCommand;

// Records every call in order as a short line, so a test sees both what ran
// and that the status line was written before any command.
class RecordingTarget : public PhraseTarget {
public:
  // Grows for as long as the target lives and is not cleared between recognitions, so several
  // phrases sent to one target leave one continuous list.
  std::vector<std::string> calls;

  void dispatchCommand(KeypadCommand command) override {
    calls.push_back("key " + std::to_string(static_cast<int>(command)));
  }
  void toggleTrays() override { calls.push_back("toggleTrays"); }
  void saveColors() override { calls.push_back("saveColors"); }
  void exitProgram() override { calls.push_back("exitProgram"); }
  void setStatusText(const std::string& text) override { calls.push_back("status " + text); }
};

// An empty list is meaningful: keys({}) is the expected action for a text that runs nothing, as
// there is no separate kind for that.
PhraseAction keys(std::vector<KeypadCommand> commands) {
  return {PhraseAction::Kind::Keys, std::move(commands)};
}
PhraseAction windowAction(PhraseAction::Kind kind) { return {kind, {}}; }

struct PhraseCase {
  const char* rule;
  std::string phraseText;
  PhraseAction expected;
};

// The brackets make leading and trailing spaces visible in a failure message, which matters for
// rows such as " nine " and "save colors ".
std::ostream& operator<<(std::ostream& out, const PhraseCase& row) {
  return out << row.rule << " [" << row.phraseText << "]";
}

class PhraseTable : public ::testing::TestWithParam<PhraseCase> {};

// A text is first compared as a whole, and only if that fails is it read word by word. So "to the
// power of" gives Power, while "two to the power of three" gives just Digit2 and Digit3, the words
// between matching nothing. Both steps are exact about case and spaces.
const PhraseCase kPhraseCases[] = {
    {"an expression runs each word in order", "five plus three equals",
     keys({K::Digit5, K::Plus, K::Digit3, K::Equals})},
    {"digits are keyed one by one", "one two three", keys({K::Digit1, K::Digit2, K::Digit3})},
    {"every digit word", "zero one two three four five six seven eight nine",
     keys({K::Digit0, K::Digit1, K::Digit2, K::Digit3, K::Digit4, K::Digit5, K::Digit6, K::Digit7,
           K::Digit8, K::Digit9})},
    {"every operator word", "plus minus times divided point equals AC",
     keys({K::Plus, K::Minus, K::Times, K::Divide, K::Point, K::Equals, K::AllClear})},
    {"point five", "point five", keys({K::Point, K::Digit5})},
    {"divided by runs divide alone, by is skipped", "divided by", keys({K::Divide})},
    {"AC is case-sensitive", "AC", keys({K::AllClear})},
    {"ac in lower case is skipped", "ac", keys({})},
    {"a word table entry in capitals is skipped", "Five Plus", keys({})},
    {"the power phrase", "to the power of", keys({K::Power})},
    {"percent", "percent", keys({K::Percent})},
    {"sign", "sign", keys({K::ChangeSign})},
    {"delete", "delete", keys({K::Delete})},
    {"toggle", "toggle", windowAction(PhraseAction::Kind::ToggleTrays)},
    {"save colors", "save colors", windowAction(PhraseAction::Kind::SaveColors)},
    {"exit", "exit", windowAction(PhraseAction::Kind::ExitProgram)},
    {"a whole phrase inside a longer text is read word by word",
     "two to the power of three", keys({K::Digit2, K::Digit3})},
    {"whole phrases do not act as words", "five percent sign delete toggle exit",
     keys({K::Digit5})},
    {"save colors with a trailing space is no whole phrase", "save colors ", keys({})},
    {"two spaces give an empty word that matches nothing", "one  two", keys({K::Digit1, K::Digit2})},
    {"leading and trailing spaces are empty words", " nine ", keys({K::Digit9})},
    {"only the space character splits", "one\ttwo", keys({})},
    {"words outside the table change nothing", "go forward ten meters", keys({})},
    {"near misses are not digits", "eleven seventy", keys({})},
    {"an empty text runs nothing", "", keys({})},
};

// With no name generator given, gtest numbers the tests by row, so a row inserted in the middle
// shifts the numbers of those after it.
INSTANTIATE_TEST_SUITE_P(Phrases, PhraseTable, ::testing::ValuesIn(kPhraseCases));

TEST_P(PhraseTable, InterpretPhraseGivesTheAction) {
  EXPECT_EQ(interpretPhrase(GetParam().phraseText), GetParam().expected);
}

// RC_Recognition must do what interpretPhrase says, after writing the status line.
TEST_P(PhraseTable, RecognitionWritesStatusThenRunsTheAction) {
  const PhraseCase& row = GetParam();
  // The status line is expected for each row, also for those that run nothing.
  std::vector<std::string> expected{"status Result: " + row.phraseText};
  switch (row.expected.kind) {
    case PhraseAction::Kind::Keys:
      // An empty key list adds nothing, which leaves the status line as the only expected call.
      for (KeypadCommand key : row.expected.keys) {
        expected.push_back("key " + std::to_string(static_cast<int>(key)));
      }
      break;
    case PhraseAction::Kind::ToggleTrays:
      expected.push_back("toggleTrays");
      break;
    case PhraseAction::Kind::SaveColors:
      expected.push_back("saveColors");
      break;
    case PhraseAction::Kind::ExitProgram:
      expected.push_back("exitProgram");
      break;
  }
  RecordingTarget target;
  RC_Recognition(row.phraseText, target);
  // Comparing the full list catches a wrong order and surplus calls as well as missing ones.
  EXPECT_EQ(target.calls, expected);
}

// The same road written out literally, so the shared expectation above cannot
// hide a fault in how key numbers are mapped.
TEST(RcRecognition, ExpressionDispatchesKeypadIndices) {
  RecordingTarget target;
  RC_Recognition("nine divided by three equals", target);
  // Four words give three keys and an operator less than they seem to: "nine" is key 9, "divided"
  // 13, "by" is skipped, "three" is 3 and "equals" 14.
  EXPECT_EQ(target.calls, (std::vector<std::string>{"status Result: nine divided by three equals",
                                                    "key 9", "key 13", "key 3", "key 14"}));
}

TEST(RcRecognition, KeypadIndicesOfWholePhrasesAndSpecialWords) {
  RecordingTarget target;
  // All six phrases go to one target, so the list must show status and key in turn, twelve lines
  // in all. The first four match as whole phrases; "AC" and "point" come from the word table.
  for (const char* phrase : {"to the power of", "percent", "sign", "delete", "AC", "point"}) {
    RC_Recognition(phrase, target);
  }
  EXPECT_EQ(target.calls,
            (std::vector<std::string>{"status Result: to the power of", "key 16", "status Result: percent",
                                      "key 17", "status Result: sign", "key 18", "status Result: delete",
                                      "key 19", "status Result: AC", "key 15", "status Result: point",
                                      "key 20"}));
}

TEST(RcRecognition, EmptyPhraseOnlyWritesTheStatusPrefix) {
  RecordingTarget target;
  RC_Recognition("", target);
  // The space after the colon belongs to the prefix and stays even when no text follows.
  EXPECT_EQ(target.calls, std::vector<std::string>{"status Result: "});
}

}  // namespace
}  // namespace orvim
