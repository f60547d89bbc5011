// Every spoken example of the README's table does what the table says: each
// phrase synthesised in three voices, recognised by the engine the program
// runs by default (Whisper) and run through the phrase interpreter on a fresh
// calculator, leaves the result display the table shows.

#include "calculator/Calculator.h"
#include "speech/WavFileSource.h"
#include "speech/whisper/ModelCache.h"
#include "speech/whisper/WhisperEngine.h"
#include "speech/RecognitionPipeline.h"
#include "speech/pocketsphinx/SpeechModelPaths.h"
#include "tests/support/Synthesise.h"
#include "voice/EngineChoice.h"
#include "voice/PhraseInterpreter.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <cstdio>
#include <fstream>
#include <functional>
#include <memory>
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

// The phrase texts the engine hears in a clip, through the program's
// pipeline as the microphone feeds it.
std::vector<std::string> hearWith(SpeechEngine& engine, const std::shared_ptr<const CommandGrammar>& grammar,
                                  const std::vector<std::int16_t>& audio) {
  RecognitionPipeline pipeline(engine, grammar);
  std::vector<UtteranceOutcome> outcomes;
  for (std::size_t pos = 0; pos < audio.size(); pos += 320) {
    pipeline.feed(audio.data() + pos, std::min<std::size_t>(320, audio.size() - pos), outcomes);
  }
  pipeline.flush(outcomes);
  std::vector<std::string> texts;
  for (const auto& o : outcomes) {
    for (auto& text : phraseTexts(o)) texts.push_back(std::move(text));
  }
  return texts;
}

// Synthetic voices are misheard now and then, as people are (voice-bench
// measures how often); an example must work in most of the voices, and every
// miss is printed.
void expectEveryExampleWorks(const char* engineName,
                             const std::function<std::vector<std::string>(const std::vector<std::int16_t>&)>& hear) {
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
      const std::vector<std::string> heard = hear(WavFileSource::readAll(wav));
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
        std::printf("miss (%s): \"%s\" in %s %s was heard as \"%s\" and shows %s, not %s\n", engineName,
                    example.said.c_str(), voice.synthesiser, voice.name, all.c_str(),
                    target.calculator.displays().tResult.c_str(), example.shows.c_str());
      }
    }
    EXPECT_GE(right, 2) << engineName << ": \"" << example.said << "\" shows " << example.shows << " in " << right
                        << " of 3 voices";
  }
}

// Whisper, the engine the program runs when its model is in the hub's cache
// (tools/setup.sh fetches it).
TEST(ReadmeExamples, EachSpokenExampleLeavesTheDisplayTheReadmeShowsWithWhisper) {
  const auto folder = whisper::findCachedModel(kDefaultWhisperModel);
  ASSERT_TRUE(folder.has_value()) << kDefaultWhisperModel << " is not in the hub cache: run tools/setup.sh";
  const auto grammar = std::make_shared<const CommandGrammar>(CommandGrammar::loadFromFile(
      ORVIM_SOURCE_DIR "/voice/g.xml", SpeechModelPaths::debianDefault().dictionaryPath));
  whisper::WhisperEngine engine(*folder, kDefaultWhisperModel);
  engine.setGrammar(*grammar);
  expectEveryExampleWorks("whisper", [&](const std::vector<std::int16_t>& audio) { return hearWith(engine, grammar, audio); });
}

}  // namespace
