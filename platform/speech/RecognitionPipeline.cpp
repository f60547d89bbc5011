/*
 * Carries each utterance cut from the sample stream through decoding, scoring and grammar
 * matching, and appends one outcome for it. feed and flush both collect segments in m_segments,
 * which decodeAll empties before they return, so no segment is decoded twice. An utterance still
 * open when the stream ends yields an outcome only once flush has closed it.
 */
#include "platform/speech/RecognitionPipeline.h"

namespace orvim {

RecognitionPipeline::RecognitionPipeline(RecognitionEngine& engine,
                                         std::shared_ptr<const CommandGrammar> grammar,
                                         RejectionRule rule, EndpointerSettings endpointer)
    : m_engine(engine), m_grammar(std::move(grammar)), m_rule(rule), m_endpointer(endpointer) {}

void RecognitionPipeline::feed(const std::int16_t* samples, std::size_t count,
                               std::vector<UtteranceOutcome>& outcomes) {
  m_endpointer.feed(samples, count, m_segments);
  decodeAll(outcomes);
}

void RecognitionPipeline::flush(std::vector<UtteranceOutcome>& outcomes) {
  m_endpointer.flush(m_segments);
  decodeAll(outcomes);
}

void RecognitionPipeline::decodeAll(std::vector<UtteranceOutcome>& outcomes) {
  for (const auto& segment : m_segments) outcomes.push_back(decodeSegment(segment));
  m_segments.clear();
}

UtteranceOutcome RecognitionPipeline::decodeSegment(const Endpointer::Segment& segment) {
  // The kind starts as FalseRecognition, so each early return reports a rejection: no words heard,
  // a score the rule refuses, or words that form no phrase. ruleScore stays 0 when there were no
  // words.
  UtteranceOutcome outcome;
  outcome.startSample = segment.startSample;
  outcome.speechEndSample = segment.speechEndSample;
  outcome.decidedAtSample = segment.decidedAtSample;
  const auto started = std::chrono::steady_clock::now();
  outcome.decoding = m_engine.decode(segment.samples.data(), segment.samples.size(), segment.frameEnergyDb);
  outcome.decodeTime = std::chrono::steady_clock::now() - started;
  if (outcome.decoding.words.empty()) return outcome;
  outcome.ruleScore = m_rule.score(outcome.decoding.evidence);
  if (!m_rule.accepts(outcome.decoding.evidence)) return outcome;
  auto elements = m_grammar->elementsFor(outcome.decoding.words);
  if (!elements) return outcome;
  outcome.kind = UtteranceOutcome::Kind::Recognition;
  outcome.elements = std::move(*elements);
  return outcome;
}

}  // namespace orvim
