#pragma once
// Keeps capture and decoding apart. feed() runs on the capture thread and
// does only the cheap part, cutting the stream into utterances; each finished
// utterance waits in a bounded queue for a decoding thread of its own, which
// hands every outcome to the sink. When decoding falls behind, the oldest
// waiting utterances are dropped: a command spoken many seconds ago is stale,
// and capture must never wait, or the sound server's buffer overflows.

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

#include "speech/RecognitionPipeline.h"

namespace orvim {

struct StreamingSettings {
  // Audio that may wait for decoding; beyond it the oldest utterances go.
  double maximumQueuedSeconds = 12.0;
  // An utterance whose end was decided this long before the newest audio
  // fed is dropped instead of decoded.
  double staleSeconds = 5.0;
  // For measurements that must see every utterance: feed() waits for room in
  // the queue instead of dropping, and nothing is stale.
  bool lossless = false;
};

class StreamingRecognizer {
public:
  // Called on the decoding thread, once per decoded utterance, in order.
  using Sink = std::function<void(const UtteranceOutcome&)>;

  StreamingRecognizer(RecognitionPipeline& pipeline, Sink sink, StreamingSettings settings = {});
  // Stops the decoding thread; utterances still waiting are dropped.
  ~StreamingRecognizer();
  StreamingRecognizer(const StreamingRecognizer&) = delete;
  StreamingRecognizer& operator=(const StreamingRecognizer&) = delete;

  // Capture thread: the next samples of the stream.
  void feed(const std::int16_t* samples, std::size_t count);
  // The stream has ended: the utterance in progress is finished, and this
  // returns once everything waiting has been decoded and delivered.
  void finish();
  // Forgets the stream: the endpointer starts afresh and waiting utterances
  // are dropped (an utterance being decoded is still delivered).
  void reset();

  // Utterances dropped unheard since the start (stale or no room).
  std::size_t droppedUtterances() const;
  // Stream samples fed so far.
  std::size_t streamPosition() const;

private:
  void decodeLoop();
  void enqueue(std::vector<Endpointer::Segment>& segments, std::unique_lock<std::mutex>& lock);

  RecognitionPipeline& m_pipeline;
  Sink m_sink;
  StreamingSettings m_settings;

  mutable std::mutex m_mutex;
  std::condition_variable m_changed;
  std::deque<Endpointer::Segment> m_queue;
  std::size_t m_queuedSamples = 0;
  std::size_t m_streamPos = 0;
  std::size_t m_dropped = 0;
  bool m_decoding = false;
  bool m_stop = false;
  std::vector<Endpointer::Segment> m_cut;  // capture thread only
  std::thread m_decoder;
};

}  // namespace orvim
