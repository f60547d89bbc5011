#pragma once
// Whisper behind the engine interface: the model loaded from its folder and
// the decoder held to the command grammar, whose own rule decides.

#include <memory>
#include <string>

#include "speech/SpeechEngine.h"
#include "speech/whisper/GrammarDecoder.h"
#include "speech/whisper/WhisperModel.h"

namespace orvim::whisper {

class WhisperEngine : public SpeechEngine {
public:
  // Loads the model in folder (the slow part); raises ModelError for a
  // model that cannot be used. name: how the model is called in reports
  // (its hub name, or the folder). acceptAll: every grammar phrase heard is
  // accepted (for measurements).
  WhisperEngine(const std::string& folder, std::string name, bool acceptAll = false);
  // Over a model already loaded.
  WhisperEngine(std::shared_ptr<const Model> model, std::string name, bool acceptAll = false);
  ~WhisperEngine() override;

  std::string name() const override { return "whisper"; }
  std::string description() const override;
  void setGrammar(const CommandGrammar& grammar) override;
  EngineHearing hear(const EngineUtterance& utterance) override;

  const Model& model() const { return *m_model; }
  // What the last utterance was heard as, with the free decode's text.
  const Hearing& lastHearing() const { return m_last; }

private:
  std::shared_ptr<const Model> m_model;
  std::string m_name;
  bool m_acceptAll;
  std::unique_ptr<GrammarDecoder> m_decoder;
  Hearing m_last;
};

}  // namespace orvim::whisper
