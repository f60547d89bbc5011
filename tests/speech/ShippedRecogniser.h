#pragma once
// The recogniser as the program ships it (Debian's en-us model, voice/g.xml,
// the fitted rule), loaded once per test program, and what a
// clip gives when fed through the program's pipeline as the microphone
// feeds it.

#include <memory>
#include <string>
#include <vector>

#include "speech/CommandGrammar.h"
#include "speech/RecoResult.h"
#include "speech/pocketsphinx/PocketSphinxEngine.h"
#include "speech/RecognitionPipeline.h"

namespace orvim::speechtest {

struct ShippedRecogniser {
  std::shared_ptr<const CommandGrammar> grammar;
  std::unique_ptr<PocketSphinxEngine> engine;

  static ShippedRecogniser& get() {
    static ShippedRecogniser shipped = [] {
      ShippedRecogniser r;
      const SpeechModelPaths model = SpeechModelPaths::forProgram(ORVIM_SOURCE_DIR "/voice");
      r.grammar = std::make_shared<const CommandGrammar>(
          CommandGrammar::loadFromFile(ORVIM_SOURCE_DIR "/voice/g.xml", model.dictionaryPath));
      r.engine = std::make_unique<PocketSphinxEngine>(model);
      r.engine->setGrammar(*r.grammar);
      return r;
    }();
    return shipped;
  }

  // The phrase texts of the Recognition events, the audio fed in 20 ms
  // pieces.
  std::vector<std::string> recognise(const std::vector<std::int16_t>& audio) const {
    RecognitionPipeline pipeline(*engine, grammar);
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
};

}  // namespace orvim::speechtest
