#include "speech/RecognitionPipeline.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "speech/RecoResult.h"

namespace orvim {

std::vector<std::string> phraseTexts(const UtteranceOutcome& outcome) {
  std::vector<std::string> texts;
  if (outcome.kind != UtteranceOutcome::Kind::Recognition) return texts;
  for (const auto& phrase : outcome.phrases) texts.push_back(RecoPhraseInfo(phrase).GetText(0, -1, true));
  return texts;
}

namespace {
// How far below the utterance's loud frames the added noise floor sits, in
// dB (measured best of 35, 45 and 55 on the tuning corpus).
constexpr double kComfortNoiseBelowDb = 45.0;
// The suppressed stream kept for cutting utterances from: more than the
// endpointer's longest utterance and lead-in.
constexpr double kCleanedHistorySeconds = 10.0;
}  // namespace

RecognitionPipeline::RecognitionPipeline(RecognitionEngine& engine,
                                         std::shared_ptr<const CommandGrammar> grammar,
                                         RejectionRule rule, EndpointerSettings endpointer,
                                         bool suppressNoise)
    : m_engine(engine),
      m_grammar(std::move(grammar)),
      m_rule(rule),
      m_endpointer(endpointer),
      m_suppressNoise(suppressNoise) {}

void RecognitionPipeline::feed(const std::int16_t* samples, std::size_t count,
                               std::vector<UtteranceOutcome>& outcomes) {
  cut(samples, count, m_segments);
  decodeAll(outcomes);
}

void RecognitionPipeline::cut(const std::int16_t* samples, std::size_t count,
                              std::vector<Endpointer::Segment>& segments) {
  const std::size_t firstNew = segments.size();
  m_endpointer.feed(samples, count, segments);
  if (m_suppressNoise) {
    m_frames.clear();
    m_suppressor.process(samples, count, m_frames);
    m_cleaned.insert(m_cleaned.end(), m_frames.begin(), m_frames.end());
    // Each new utterance takes the suppressed samples of its stretch of the
    // stream (both work in whole 10 ms frames, so the positions agree).
    for (std::size_t i = firstNew; i < segments.size(); ++i) {
      Endpointer::Segment& segment = segments[i];
      for (std::size_t k = 0; k < segment.samples.size(); ++k) {
        const std::size_t pos = segment.startSample + k;
        if (pos >= m_cleanedStart && pos - m_cleanedStart < m_cleaned.size()) {
          segment.samples[k] = m_cleaned[pos - m_cleanedStart];
        }
      }
    }
    // Keep what the longest utterance with its lead-in can reach back to.
    const std::size_t keep = static_cast<std::size_t>(kCleanedHistorySeconds * 16000);
    while (m_cleaned.size() > keep) {
      m_cleaned.pop_front();
      ++m_cleanedStart;
    }
  }
}

void RecognitionPipeline::flushCut(std::vector<Endpointer::Segment>& segments) {
  m_endpointer.flush(segments);
}

void RecognitionPipeline::flush(std::vector<UtteranceOutcome>& outcomes) {
  flushCut(m_segments);
  decodeAll(outcomes);
}

void RecognitionPipeline::decodeAll(std::vector<UtteranceOutcome>& outcomes) {
  for (const auto& segment : m_segments) outcomes.push_back(decodeSegment(segment));
  m_segments.clear();
}

UtteranceOutcome RecognitionPipeline::decodeSegment(const Endpointer::Segment& segment) {
  if (m_newStream.exchange(false)) {
    m_engine.startStream();
    m_previousAccepted = false;
  }
  UtteranceOutcome outcome;
  outcome.startSample = segment.startSample;
  outcome.speechEndSample = segment.speechEndSample;
  outcome.decidedAtSample = segment.decidedAtSample;
  const auto started = std::chrono::steady_clock::now();
  // A faint noise floor under the audio: stretches of digital silence (a
  // muted input, a padded file) otherwise drag the utterance's cepstral mean
  // far below speech and the decoder loses words. Deterministic, so the
  // same audio always decodes the same way.
  // The floor sits a fixed distance below the loud part of the utterance, so
  // that quiet speech is not buried under it.
  std::vector<double> energy = segment.frameEnergyDb;
  double loudDb = 60.0;
  if (!energy.empty()) {
    std::sort(energy.begin(), energy.end());
    loudDb = energy[energy.size() * 9 / 10];
  }
  const int amplitude = std::max(1, static_cast<int>(std::pow(10.0, (loudDb - kComfortNoiseBelowDb) / 20.0) * 1.732));
  std::vector<std::int16_t> samples = segment.samples;
  std::uint32_t seed = 12345;
  for (auto& s : samples) {
    seed = seed * 1664525u + 1013904223u;
    const int noise = static_cast<int>((seed >> 16) % static_cast<std::uint32_t>(2 * amplitude + 1)) - amplitude;
    s = static_cast<std::int16_t>(std::clamp(s + noise, -32768, 32767));
  }
  RejectionRule rule = m_rule;
  const bool piece = segment.endsAtSplit || (segment.continuesSplit && m_previousAccepted);
  if (piece) rule.threshold += rule.splitOffset;
  m_previousAccepted = false;
  outcome.decoding = m_engine.decode(samples.data(), samples.size(), segment.frameEnergyDb, rule);
  outcome.decodeTime = std::chrono::steady_clock::now() - started;
  if (outcome.decoding.words.empty()) return outcome;
  // Refused before all passes ran, the evidence is incomplete: the score
  // kept is the best it could have reached.
  if (outcome.decoding.refusedEarly) {
    outcome.ruleScore = outcome.decoding.bestPossibleScore;
    return outcome;
  }
  outcome.ruleScore = rule.score(outcome.decoding.evidence);
  if (!rule.accepts(outcome.decoding.evidence)) return outcome;
  auto phrases = m_grammar->phrasesFor(outcome.decoding.words);
  if (!phrases) return outcome;
  const std::string text = phrases->size() == 1 ? RecoPhraseInfo(phrases->front()).GetText(0, -1, true) : std::string();
  const bool strict = std::find(rule.strictPhrases.begin(), rule.strictPhrases.end(), text) != rule.strictPhrases.end();
  if (strict && outcome.ruleScore < m_rule.threshold + rule.strictOffset) return outcome;
  m_previousAccepted = true;
  outcome.kind = UtteranceOutcome::Kind::Recognition;
  outcome.phrases = std::move(*phrases);
  return outcome;
}

}  // namespace orvim
