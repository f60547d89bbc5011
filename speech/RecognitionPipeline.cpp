/*
 * Cuts a stream of samples into utterances and judges each one. feed() and flush() collect the cut
 * segments in m_segments and decode them before returning, while cut(), flushCut() and
 * decodeSegment() let a caller run the halves apart. A reset reaches the decoding half through
 * m_newStream, which the next decodeSegment() takes. An outcome starts as a false recognition and
 * becomes a recognition only after passing every check.
 */
#include "speech/RecognitionPipeline.h"

#include <algorithm>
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
// The suppressed stream kept for cutting utterances from: more than the
// endpointer's longest utterance and lead-in.
constexpr double kCleanedHistorySeconds = 10.0;
}  // namespace

RecognitionPipeline::RecognitionPipeline(SpeechEngine& engine, std::shared_ptr<const CommandGrammar> grammar,
                                         EndpointerSettings endpointer, bool suppressNoise)
    : m_engine(engine),
      m_grammar(std::move(grammar)),
      m_endpointer(endpointer),
      m_suppressNoise(suppressNoise) {}

void RecognitionPipeline::feed(const std::int16_t* samples, std::size_t count,
                               std::vector<UtteranceOutcome>& outcomes) {
  cut(samples, count, m_segments);
  decodeAll(outcomes);
}

void RecognitionPipeline::cut(const std::int16_t* samples, std::size_t count,
                              std::vector<Endpointer::Segment>& segments) {
  // Segments the caller already had in the vector are left as they are.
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
        // Positions count from the start of the stream: with m_cleanedStart at 1000, position 1200
        // reads m_cleaned[200]. A position outside the history keeps its raw sample.
        if (pos >= m_cleanedStart && pos - m_cleanedStart < m_cleaned.size()) {
          segment.samples[k] = m_cleaned[pos - m_cleanedStart];
        }
      }
    }
    // Keep what the longest utterance with its lead-in can reach back to.
    const std::size_t keep = static_cast<std::size_t>(kCleanedHistorySeconds * 16000);
    // At most 160000 samples stay. m_cleanedStart moves with each one removed, or later lookups
    // would read the wrong stretch.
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
  // Reading and clearing in one step acts on a reset once, and keeps the engine call on the
  // decoding thread.
  if (m_newStream.exchange(false)) {
    m_engine.startStream();
    m_previousAccepted = false;
  }
  UtteranceOutcome outcome;
  outcome.startSample = segment.startSample;
  outcome.speechEndSample = segment.speechEndSample;
  outcome.decidedAtSample = segment.decidedAtSample;
  const auto started = std::chrono::steady_clock::now();
  EngineUtterance utterance;
  // The utterance only views the segment's data, so the segment must outlive the hear() call.
  utterance.samples = segment.samples;
  utterance.frameEnergyDb = segment.frameEnergyDb;
  // A piece of long speech is judged more leniently: the first always, a
  // later one when the piece before it was accepted.
  utterance.piece = segment.endsAtSplit || (segment.continuesSplit && m_previousAccepted);
  // Cleared once read, so that each early return below, or a raise from hear(), leaves this
  // utterance counted as not accepted.
  m_previousAccepted = false;
  outcome.heard = m_engine.hear(utterance);
  outcome.decodeTime = std::chrono::steady_clock::now() - started;
  if (outcome.heard.words.empty() || !outcome.heard.accepted) return outcome;
  // Accepted words that yield no phrases remain a false recognition, with what was heard still in
  // the outcome.
  auto phrases = m_grammar->phrasesFor(outcome.heard.words);
  if (!phrases) return outcome;
  // Only a phrase said alone can meet the higher bar: several give an empty text, which matches
  // none of the strict ones. A lone "exit" without acceptedStrict is dropped.
  const std::string text = phrases->size() == 1 ? RecoPhraseInfo(phrases->front()).GetText(0, -1, true) : std::string();
  const auto& strict = windowActionPhrases();
  if (!outcome.heard.acceptedStrict && std::find(strict.begin(), strict.end(), text) != strict.end()) {
    return outcome;
  }
  m_previousAccepted = true;
  outcome.kind = UtteranceOutcome::Kind::Recognition;
  outcome.phrases = std::move(*phrases);
  return outcome;
}

}  // namespace orvim
