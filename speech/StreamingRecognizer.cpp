#include "speech/StreamingRecognizer.h"

#include <malloc.h>

#include <exception>

#include "speech/AudioSource.h"

namespace orvim {

namespace {
std::size_t samplesOf(double seconds) {
  return static_cast<std::size_t>(seconds * AudioSource::kSampleRate);
}
}  // namespace

StreamingRecognizer::StreamingRecognizer(RecognitionPipeline& pipeline, Sink sink, StreamingSettings settings)
    : m_pipeline(pipeline), m_sink(std::move(sink)), m_settings(settings) {
  m_decoder = std::thread([this] { decodeLoop(); });
}

StreamingRecognizer::~StreamingRecognizer() {
  {
    std::lock_guard lock(m_mutex);
    m_stop = true;
  }
  m_changed.notify_all();
  m_decoder.join();
}

void StreamingRecognizer::feed(const std::int16_t* samples, std::size_t count) {
  m_cut.clear();
  m_pipeline.cut(samples, count, m_cut);
  std::unique_lock lock(m_mutex);
  m_streamPos += count;
  enqueue(m_cut, lock);
}

void StreamingRecognizer::finish() {
  m_cut.clear();
  m_pipeline.flushCut(m_cut);
  std::unique_lock lock(m_mutex);
  enqueue(m_cut, lock);
  m_changed.wait(lock, [this] { return m_stop || (m_queue.empty() && !m_decoding); });
}

void StreamingRecognizer::reset() {
  std::lock_guard lock(m_mutex);
  m_pipeline.reset();
  m_dropped += m_queue.size();
  m_queue.clear();
  m_queuedSamples = 0;
  m_streamPos = 0;
  m_changed.notify_all();
}

std::size_t StreamingRecognizer::droppedUtterances() const {
  std::lock_guard lock(m_mutex);
  return m_dropped;
}

std::size_t StreamingRecognizer::streamPosition() const {
  std::lock_guard lock(m_mutex);
  return m_streamPos;
}

void StreamingRecognizer::enqueue(std::vector<Endpointer::Segment>& segments, std::unique_lock<std::mutex>& lock) {
  const std::size_t room = samplesOf(m_settings.maximumQueuedSeconds);
  for (auto& segment : segments) {
    if (m_settings.lossless) {
      m_changed.wait(lock, [&] { return m_stop || m_queue.empty() || m_queuedSamples + segment.samples.size() <= room; });
    } else {
      // Make room by dropping the oldest; the newest is what the user is
      // waiting for.
      while (!m_queue.empty() && m_queuedSamples + segment.samples.size() > room) {
        m_queuedSamples -= m_queue.front().samples.size();
        m_queue.pop_front();
        ++m_dropped;
      }
    }
    m_queuedSamples += segment.samples.size();
    m_queue.push_back(std::move(segment));
  }
  segments.clear();
  m_changed.notify_all();
}

void StreamingRecognizer::decodeLoop() {
  std::unique_lock lock(m_mutex);
  while (true) {
    m_changed.wait(lock, [this] { return m_stop || !m_queue.empty(); });
    if (m_stop) return;
    Endpointer::Segment segment = std::move(m_queue.front());
    m_queue.pop_front();
    m_queuedSamples -= segment.samples.size();
    const bool stale = !m_settings.lossless &&
                       m_streamPos > segment.decidedAtSample + samplesOf(m_settings.staleSeconds);
    if (stale) {
      ++m_dropped;
      m_changed.notify_all();
      continue;
    }
    m_decoding = true;
    m_changed.notify_all();
    lock.unlock();
    try {
      m_sink(m_pipeline.decodeSegment(segment));
    } catch (...) {
      // The decoder refused this one utterance (it raises only for a broken
      // search, which setGrammar has already checked, or when memory runs
      // out): it goes unheard, and listening goes on with the next.
      lock.lock();
      ++m_dropped;
      lock.unlock();
    }
    lock.lock();
    m_decoding = false;
    // Nothing waiting: give the pages a long utterance's search used back,
    // so that memory stays flat over hours of listening.
    if (m_queue.empty()) {
      lock.unlock();
      malloc_trim(0);
      lock.lock();
    }
    m_changed.notify_all();
  }
}

}  // namespace orvim
