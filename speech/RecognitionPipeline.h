#pragma once
// From a stream of samples to recognition outcomes: the endpointer cuts the
// stream, optionally a noise suppressor cleans it (each utterance is then
// decoded from the cleaned stream, while the endpointer still hears the raw
// one: the suppressor's first second, as it learns the noise, would look
// like speech), the engine hears each utterance and its rejection rule keeps
// or drops it, the phrases whose action a key cannot undo must clear the
// engine's higher bar, and the grammar turns kept words into phrase elements
// with their display texts. Which engine runs is the caller's choice. cut() and decodeSegment() are the two halves, safe to run on
// two threads (one each): StreamingRecognizer does so for the program; feed()
// runs both in turn for measurements that want it synchronous.

#include <atomic>
#include <chrono>
#include <deque>
#include <memory>
#include <vector>

#include "speech/CommandGrammar.h"
#include "speech/Endpointer.h"
#include "speech/NoiseSuppressor.h"
#include "speech/SpeechEngine.h"

namespace orvim {

struct UtteranceOutcome {
  enum class Kind { Recognition, FalseRecognition };
  Kind kind = Kind::FalseRecognition;
  // Recognition: the phrases said, in order (most often one; "two to the
  // power of three" is three), each delivered as a recognition of its own.
  std::vector<std::vector<PhraseElement>> phrases;
  EngineHearing heard;                  // what the engine heard, either way
  std::size_t startSample = 0;
  std::size_t speechEndSample = 0;
  std::size_t decidedAtSample = 0;
  std::chrono::duration<double> decodeTime{};
};

// The phrase texts of a recognised utterance, display texts applied.
std::vector<std::string> phraseTexts(const UtteranceOutcome& outcome);

class RecognitionPipeline {
public:
  // The engine must hold the grammar already (setGrammar).
  RecognitionPipeline(SpeechEngine& engine, std::shared_ptr<const CommandGrammar> grammar,
                      EndpointerSettings endpointer = {}, bool suppressNoise = false);

  void feed(const std::int16_t* samples, std::size_t count, std::vector<UtteranceOutcome>& outcomes);
  void flush(std::vector<UtteranceOutcome>& outcomes);

  // The endpointing half: utterances finished by these samples are appended.
  void cut(const std::int16_t* samples, std::size_t count, std::vector<Endpointer::Segment>& segments);
  // The stream has ended: the utterance in progress is appended as it stands.
  void flushCut(std::vector<Endpointer::Segment>& segments);

  // A new stream: nothing heard before shapes what comes next. The cutting
  // half starts afresh at once; the decoding half (the engine's channel
  // estimate, the leniency after an accepted utterance) before the next
  // utterance it decodes, on its own thread.
  void reset() {
    m_endpointer.reset();
    m_suppressor.reset();
    m_cleaned.clear();
    m_cleanedStart = 0;
    m_segments.clear();
    m_newStream = true;
  }
  const CommandGrammar& grammar() const { return *m_grammar; }

  // Decodes and judges one utterance already cut out.
  UtteranceOutcome decodeSegment(const Endpointer::Segment& segment);

private:
  void decodeAll(std::vector<UtteranceOutcome>& outcomes);

  SpeechEngine& m_engine;
  std::shared_ptr<const CommandGrammar> m_grammar;
  Endpointer m_endpointer;
  // Off in the program: measured with a model adapted on suppressed audio,
  // it raised accuracy but also wrong commands at the thresholds that kept
  // them lowest (voice-bench --denoise measures it).
  bool m_suppressNoise;
  NoiseSuppressor m_suppressor;
  std::deque<std::int16_t> m_cleaned;  // the suppressed stream's recent samples
  std::size_t m_cleanedStart = 0;      // stream position of m_cleaned[0]
  std::vector<std::int16_t> m_frames;
  // Decoding side: whether the last utterance decoded was accepted (a piece
  // of long speech that follows an accepted one is judged more leniently).
  bool m_previousAccepted = false;
  // Set by reset(); a new pipeline goes on with the engine's stream as it is.
  std::atomic<bool> m_newStream{false};
  std::vector<Endpointer::Segment> m_segments;
};

}  // namespace orvim
