#pragma once
// PocketSphinx behind the engine interface: the decoder with its three
// searches (RecognitionEngine) and the rejection rule over their evidence.

#include <memory>
#include <string>
#include <vector>

#include "speech/SpeechEngine.h"
#include "speech/pocketsphinx/RecognitionEngine.h"
#include "speech/pocketsphinx/RejectionRule.h"
#include "speech/pocketsphinx/SpeechModelPaths.h"

namespace orvim {

class PocketSphinxEngine : public SpeechEngine {
public:
  // Loads the acoustic model (the slow part); raises OrvimError when the
  // model fails its checks or the decoder cannot be created. extraOptions:
  // decoder options over the defaults, for measurements.
  explicit PocketSphinxEngine(const SpeechModelPaths& model, RejectionRule rule = RejectionRule::fitted(),
                              const std::vector<std::string>& extraOptions = {});

  std::string name() const override { return "pocketsphinx"; }
  std::string description() const override;
  void setGrammar(const CommandGrammar& grammar) override;
  EngineHearing hear(const EngineUtterance& utterance) override;
  void startStream() override { m_decoder.startStream(); }

  // What the decoder's passes found for the last utterance heard.
  const Decoding& lastDecoding() const { return m_last; }
  RecognitionEngine& decoder() { return m_decoder; }
  const SpeechModelPaths& model() const { return m_model; }
  const RejectionRule& rule() const { return m_rule; }

private:
  SpeechModelPaths m_model;
  RejectionRule m_rule;
  RecognitionEngine m_decoder;
  Decoding m_last;
};

// The evidence of a decoding by name, in the order of the evidence files
// tools/fit-rejection reads.
std::vector<std::pair<std::string, double>> namedEvidence(const RecognitionEvidence& evidence);

}  // namespace orvim
