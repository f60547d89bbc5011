#pragma once
// From a stream of samples to recognition outcomes: the endpointer cuts the
// stream, the engine decodes each utterance, the rejection rule keeps or
// drops it, and the grammar turns kept words into phrase elements with their
// display texts. Synchronous; the recognition context runs it on its worker
// thread and the benchmark runs it directly.

#include <chrono>
#include <memory>
#include <vector>

#include "platform/speech/CommandGrammar.h"
#include "platform/speech/Endpointer.h"
#include "platform/speech/RecognitionEngine.h"
#include "platform/speech/RejectionRule.h"

namespace orvim {

struct UtteranceOutcome {
  enum class Kind { Recognition, FalseRecognition };
  Kind kind = Kind::FalseRecognition;
  std::vector<PhraseElement> elements;  // Recognition: the phrase
  Decoding decoding;                    // what the engine heard, either way
  double ruleScore = 0.0;
  std::size_t startSample = 0;
  std::size_t speechEndSample = 0;
  std::size_t decidedAtSample = 0;
  std::chrono::duration<double> decodeTime{};
};

class RecognitionPipeline {
public:
  RecognitionPipeline(RecognitionEngine& engine, std::shared_ptr<const CommandGrammar> grammar,
                      RejectionRule rule = RejectionRule::fitted(),
                      EndpointerSettings endpointer = {});

  void feed(const std::int16_t* samples, std::size_t count, std::vector<UtteranceOutcome>& outcomes);
  void flush(std::vector<UtteranceOutcome>& outcomes);
  void reset() { m_endpointer.reset(); }
  const CommandGrammar& grammar() const { return *m_grammar; }

  // Decodes and judges one utterance already cut out.
  UtteranceOutcome decodeSegment(const Endpointer::Segment& segment);

private:
  void decodeAll(std::vector<UtteranceOutcome>& outcomes);

  RecognitionEngine& m_engine;
  std::shared_ptr<const CommandGrammar> m_grammar;
  RejectionRule m_rule;
  Endpointer m_endpointer;
  std::vector<Endpointer::Segment> m_segments;
};

}  // namespace orvim
