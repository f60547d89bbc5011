// takes.tsv: rows read and written, malformed rows refused by line.
#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <filesystem>
#include <fstream>

#include "core/OrvimError.h"
#include "training/TakeSet.h"

namespace orvim {
namespace {

// The rows differ in how they end: "\r\n", a blank line in between, a plain "\n", and no line end
// after the last. Four lines must give three takes, with no "\r" left on the first phrase. The
// space in "voice two/take 02.wav" stays in the path, because the tab alone separates the columns.
TEST(TakeList, RowsAreTabSeparatedWavAndPhrase) {
  const std::string text =
      "take01.wav\ttwelve plus three equals\r\n"
      "\n"
      "voice two/take 02.wav\twhat is six over two\n"
      "take03.wav\texit";
  const std::vector<Take> expected = {{"take01.wav", "twelve plus three equals"},
                                      {"voice two/take 02.wav", "what is six over two"},
                                      {"take03.wav", "exit"}};
  EXPECT_EQ(parseTakes(text), expected);
}

struct Malformed {
  const char* name;
  const char* text;
  const char* line;
  const char* why;
};

// GoogleTest finds this by argument-dependent lookup and prints the row's name in a failure
// instead of the struct's raw bytes.
void PrintTo(const Malformed& m, std::ostream* os) { *os << m.name; }

class TakeListRow : public ::testing::TestWithParam<Malformed> {};

TEST_P(TakeListRow, IsRefusedNamingTheLine) {
  const Malformed& m = GetParam();
  try {
    parseTakes(m.text, "takes.tsv");
    // Reached when nothing was thrown. An exception of another type passes the catch below, and
    // GoogleTest reports it as a failure too.
    FAIL() << "accepted";
  } catch (const OrvimError& e) {
    EXPECT_EQ(e.number(), toInt(ErrorNumber::TakesMalformed));
    EXPECT_NE(e.messageText().find(std::string("takes.tsv line ") + m.line + ":"), std::string::npos)
        << e.messageText();
    EXPECT_NE(e.messageText().find(m.why), std::string::npos) << e.messageText();
  }
}

INSTANTIATE_TEST_SUITE_P(
    Rows, TakeListRow,
    ::testing::Values(Malformed{"NoTab", "a.wav\texit\nb.wav exit\n", "2", "no tab"},
                      Malformed{"ThreeColumns", "a.wav\texit\tsoon\n", "1", "more than two"},
                      Malformed{"NoWav", "a.wav\texit\n\n\ttoggle\n", "3", "wav file is empty"},
                      Malformed{"NoPhrase", "a.wav\t  \n", "1", "phrase is empty"},
                      Malformed{"AbsoluteWav", "/etc/a.wav\texit\n", "1", "not inside"},
                      Malformed{"WavOutsideTheFolder", "x.wav\texit\n../a.wav\texit\n", "2", "not inside"}),
    [](const ::testing::TestParamInfo<Malformed>& param) { return std::string(param.param.name); });

TEST(TakeList, IsWrittenAndReadBack) {
  QTemporaryDir dir;
  const std::string folder = dir.path().toStdString();
  const std::vector<Take> first = {{"a.wav", "exit"}, {"b.wav", "twelve plus three equals"}};
  writeTakes(folder, first);
  EXPECT_EQ(readTakes(folder), first);
  const std::vector<Take> second = {{"c.wav", "toggle"}};
  writeTakes(folder, second);
  EXPECT_EQ(readTakes(folder), second);
  // Only the list itself is left: no temporary beside it.
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(folder)) names.push_back(e.path().filename().string());
  EXPECT_EQ(names, std::vector<std::string>{kTakesFileName});
}

TEST(TakeList, ThatCannotBeWrittenAsRowsIsRefusedAndTheOldListKept) {
  QTemporaryDir dir;
  const std::string folder = dir.path().toStdString();
  const std::vector<Take> old = {{"a.wav", "exit"}};
  writeTakes(folder, old);
  // Written as they are, these would not read back as the same takes: a tab makes a third column,
  // a newline splits the row, and the parser refuses an empty phrase or a path out of the folder.
  for (const Take& bad : {Take{"b.wav", "two\tthree"}, Take{"b\n.wav", "exit"}, Take{"b.wav", ""},
                          Take{"../b.wav", "exit"}}) {
    EXPECT_THROW(writeTakes(folder, {old[0], bad}), OrvimError) << bad.wav << " " << bad.phrase;
  }
  EXPECT_EQ(readTakes(folder), old);
}

TEST(TakeList, ThatIsMissingIsAnErrorNamingTheFile) {
  QTemporaryDir dir;
  try {
    readTakes(dir.path().toStdString());
    FAIL() << "read";
  } catch (const OrvimError& e) {
    EXPECT_EQ(e.number(), toInt(ErrorNumber::TakesUnreadable));
    EXPECT_NE(e.messageText().find(dir.path().toStdString() + "/takes.tsv"), std::string::npos);
  }
}

}  // namespace
}  // namespace orvim
