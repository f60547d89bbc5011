// takes.tsv: rows read and written, malformed rows refused by line.
#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "core/OrvimError.h"
#include "training/TakeSet.h"
#include "speech/WavFile.h"
#include "tests/support/SmallTmpfs.h"

namespace orvim {
namespace {
using namespace std::string_literals;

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

// A list saved by an editor that marks UTF-8 with a byte-order mark reads as
// the same list: the mark is no part of the first wav's name.
TEST(TakeList, AByteOrderMarkBeforeTheFirstRowIsSkipped) {
  const std::vector<Take> expected = {{"take01.wav", "exit"}, {"take02.wav", "toggle"}};
  EXPECT_EQ(parseTakes("\xEF\xBB\xBFtake01.wav\texit\ntake02.wav\ttoggle\n"), expected);
  // Saved twice over by such an editor: every mark at the start goes.
  EXPECT_EQ(parseTakes("\xEF\xBB\xBF\xEF\xBB\xBFtake01.wav\texit\ntake02.wav\ttoggle\n"), expected);
}

// What the row-per-line reading cannot show: a NUL inside the wav column (a
// file name cut short there), and more rows than any enrolment records.
TEST(TakeList, ANulInARowAndTooManyRowsAreRefused) {
  const struct {
    const char* name;
    std::string text;
    const char* expected;
  } cases[] = {
      {"NUL in the wav", "a.wav\texit\nb.wav\0.txt\ttoggle\n"s, "takes.tsv line 2: "},
      {"NUL in the phrase", "a.wav\tex\0it\n"s, "takes.tsv line 1: "},
      // A name that begins with an invisible mark, which a list written back
      // would lose (found by the takes fuzzer).
      {"mark before a later row's wav", "\n\xEF\xBB\xBF" "a.wav\texit\n"s, "takes.tsv line 2: "},
      {"too many rows",
       [] {
         std::string text;
         for (std::size_t i = 0; i <= kMaximumTakes; ++i) text += "t" + std::to_string(i) + ".wav\texit\n";
         return text;
       }(),
       "more than"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    try {
      parseTakes(c.text, "takes.tsv");
      ADD_FAILURE() << "accepted";
    } catch (const OrvimError& e) {
      EXPECT_EQ(e.number(), toInt(ErrorNumber::TakesMalformed));
      EXPECT_NE(e.messageText().find(c.expected), std::string::npos) << e.messageText();
    }
  }
  std::string atTheBound;
  for (std::size_t i = 0; i < kMaximumTakes; ++i) atTheBound += "t" + std::to_string(i) + ".wav\texit\n";
  EXPECT_EQ(parseTakes(atTheBound).size(), kMaximumTakes);
}

// The wav column names a file inside the folder by its text; a link inside
// the folder can still lead out of it, and is refused as a path that does.
TEST(TakeList, ATakeIsResolvedAndMustLieInsideTheFolder) {
  namespace fs = std::filesystem;
  QTemporaryDir takes;
  QTemporaryDir elsewhere;
  const fs::path folder = takes.path().toStdString();
  const fs::path outside = fs::path(elsewhere.path().toStdString()) / "other.wav";
  std::ofstream(folder / "own.wav") << "RIFF";
  std::ofstream(outside) << "RIFF";
  fs::create_directory(folder / "sub");
  fs::create_symlink(folder / "own.wav", folder / "sub" / "inside-link.wav");
  fs::create_symlink(outside, folder / "outside-link.wav");
  fs::create_symlink("/etc/passwd", folder / "passwd.wav");
  fs::create_symlink(elsewhere.path().toStdString(), folder / "linked-folder");
  EXPECT_EQ(takeFile(folder.string(), {"own.wav", "exit"}), fs::canonical(folder / "own.wav").string());
  EXPECT_EQ(takeFile(folder.string(), {"sub/inside-link.wav", "exit"}), fs::canonical(folder / "own.wav").string());
  for (const char* wav : {"outside-link.wav", "passwd.wav", "linked-folder/other.wav"}) {
    SCOPED_TRACE(wav);
    try {
      takeFile(folder.string(), {wav, "exit"});
      ADD_FAILURE() << "accepted";
    } catch (const OrvimError& e) {
      EXPECT_EQ(e.number(), toInt(ErrorNumber::TakesMalformed));
      EXPECT_NE(e.messageText().find(std::string(wav) + " leads outside the takes folder"), std::string::npos)
          << e.messageText();
    }
  }
}

// takes.tsv that is a FIFO (or a device) is refused rather than waited on:
// read in a child that an alarm ends should the read block.
TEST(TakeList, ThatIsNoRegularFileIsRefusedWithoutBlocking) {
  QTemporaryDir dir;
  const std::string folder = dir.path().toStdString();
  ASSERT_EQ(mkfifo((folder + "/takes.tsv").c_str(), 0600), 0);
  const pid_t child = fork();
  if (child == 0) {
    alarm(5);
    try {
      readTakes(folder);
    } catch (const OrvimError& e) {
      _exit(e.number() == toInt(ErrorNumber::TakesUnreadable) &&
                    e.messageText().find("not a regular file") != std::string::npos
                ? 0
                : 2);
    }
    _exit(3);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status)) << "ended by signal " << (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
  EXPECT_EQ(WIFEXITED(status) ? WEXITSTATUS(status) : -1, 0);
}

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

using TakesOnAFullDisk = testsupport::SmallTmpfs;

// What the training writes into a takes folder (the take's audio, the list
// of takes) says the disk is full and where, and leaves no partial file.
TEST_F(TakesOnAFullDisk, WritesSayNoSpaceLeftOnTheFolder) {
  fill();
  const std::string expected = "no space left on " + folder();
  const auto wav = writeMono16kWav(folder() + "/take-1.wav", std::vector<std::int16_t>(16000 * 3, 100));
  ASSERT_TRUE(wav.has_value());
  EXPECT_EQ(*wav, expected);
  std::vector<Take> takes;
  for (int i = 0; i < 600; ++i) takes.push_back({"take-" + std::to_string(i) + ".wav", "five plus three equals"});
  std::string message;
  try {
    writeTakes(folder(), takes);
  } catch (const OrvimError& e) {
    message = e.messageText();
  }
  EXPECT_NE(message.find(expected), std::string::npos) << message;
  EXPECT_FALSE(std::filesystem::exists(folder() + "/take-1.wav"));
  EXPECT_FALSE(std::filesystem::exists(folder() + "/" + kTakesFileName));
}

}  // namespace
}  // namespace orvim
