// Every spoken example of the README's table does what the table says: each
// phrase synthesised in three voices, recognised by the shipped recogniser and
// run through the phrase interpreter on a fresh calculator, leaves the
// result display the table shows.

#include "calculator/Calculator.h"
#include "speech/WavFileSource.h"
#include "tests/speech/ShippedRecogniser.h"
#include "tests/support/Synthesise.h"
#include "voice/PhraseInterpreter.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <cstdio>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

using namespace orvim;

namespace {

struct Example {
  std::string said;
  std::string shows;  // the display's text: the cell's first word
};

// The rows of the README's table headed | say | the display shows |:
// | "twelve plus three equals" | 15 |.
std::vector<Example> readmeExamples() {
  std::ifstream readme(ORVIM_SOURCE_DIR "/README.md");
  std::string line;
  bool inTable = false;
  std::vector<Example> examples;
  const std::regex row(R"re(^\| "([^"]+)" \| ([^ |]+)[^|]*\|$)re");
  while (std::getline(readme, line)) {
    if (line == "| say | the display shows |") inTable = true;
    if (line.empty()) inTable = false;
    std::smatch match;
    if (inTable && std::regex_match(line, match, row)) examples.push_back({match[1], match[2]});
  }
  return examples;
}

// The calculator behind the interpreter; the window actions only counted.
struct CalculatorTarget : PhraseTarget {
  Calculator calculator;
  int windowActions = 0;
  CalculatorTarget() { calculator.init(); }
  void dispatchCommand(KeypadCommand command) override { calculator.dispatchCommand(command); }
  void toggleTrays() override { ++windowActions; }
  void saveColors() override { ++windowActions; }
  void exitProgram() override { ++windowActions; }
  void setStatusText(const std::string&) override {}
};

TEST(ReadmeExamples, TheTableIsThere) {
  // Guards the parsing: the examples the table has today.
  const std::vector<Example> examples = readmeExamples();
  ASSERT_EQ(examples.size(), 10u);
  EXPECT_EQ(examples.front().said, "twelve plus three equals");
  EXPECT_EQ(examples.front().shows, "15");
}

// Synthetic voices are misheard now and then, as people are (voice-bench
// measures how often); an example must work in most of the voices, and every
// miss is printed.
TEST(ReadmeExamples, EachSpokenExampleLeavesTheDisplayTheReadmeShows) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  struct Voice {
    const char* synthesiser;
    const char* name;
  };
  const Voice voices[] = {{"flite", "rms"}, {"flite", "slt"}, {"espeak-ng", "en-us"}};
  for (const Example& example : readmeExamples()) {
    int right = 0;
    for (const Voice voice : voices) {
      const std::string wav = speechtest::synthesise(dir.path().toStdString(), voice.synthesiser, voice.name, example.said);
      const std::vector<std::string> heard =
          speechtest::ShippedRecogniser::get().recognise(WavFileSource::readAll(wav));
      CalculatorTarget target;
      std::string all;
      for (const std::string& phrase : heard) {
        RC_Recognition(phrase, target);
        all += (all.empty() ? "" : " | ") + phrase;
      }
      EXPECT_EQ(target.windowActions, 0) << example.said;
      if (target.calculator.displays().tResult == example.shows) {
        ++right;
      } else {
        std::printf("miss: \"%s\" in %s %s was heard as \"%s\" and shows %s, not %s\n", example.said.c_str(),
                    voice.synthesiser, voice.name, all.c_str(), target.calculator.displays().tResult.c_str(),
                    example.shows.c_str());
      }
    }
    EXPECT_GE(right, 2) << "\"" << example.said << "\" shows " << example.shows << " in " << right << " of 3 voices";
  }
}

}  // namespace
