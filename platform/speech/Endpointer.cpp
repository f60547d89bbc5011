/*
 * Regroups chunks of samples into whole frames and runs each through a two-state machine. While
 * quiet, a frame adjusts the noise floor and enters a bounded history, which a long enough loud
 * run moves into the current segment. In speech, frames are appended and the floor stays frozen
 * until finish() delivers or drops the segment. State carries over between feed() calls, and
 * positions count whole frames only.
 */
#include "platform/speech/Endpointer.h"

#include <algorithm>
#include <cmath>

namespace orvim {

namespace {
double frameDb(const std::int16_t* frame, int n) {
  double sum = 0.0;
  // The 1 added below keeps digital silence at 0 dB instead of minus infinity.
  for (int i = 0; i < n; ++i) sum += static_cast<double>(frame[i]) * frame[i];
  return 20.0 * std::log10(std::sqrt(sum / n) + 1.0);
}
}  // namespace

Endpointer::Endpointer(EndpointerSettings settings) : m_settings(settings) {}

void Endpointer::reset() {
  m_partial.clear();
  m_history.clear();
  m_historyDb.clear();
  m_streamPos = 0;
  m_floorKnown = false;
  m_inSpeech = false;
  m_loudRun = m_quietRun = m_speechFrames = 0;
  m_current = {};
}

void Endpointer::feed(const std::int16_t* samples, std::size_t count, std::vector<Segment>& finished) {
  const auto frame = static_cast<std::size_t>(m_settings.frameSamples);
  std::size_t i = 0;
  // Complete the frame left over from the last call first, so that framing does not depend on
  // chunk sizes.
  if (!m_partial.empty()) {
    const std::size_t take = std::min(count, frame - m_partial.size());
    m_partial.insert(m_partial.end(), samples, samples + take);
    i = take;
    if (m_partial.size() < frame) return;
    processFrame(m_partial.data(), finished);
    m_partial.clear();
  }
  for (; i + frame <= count; i += frame) processFrame(samples + i, finished);
  m_partial.assign(samples + i, samples + count);
}

void Endpointer::flush(std::vector<Segment>& finished) {
  // Samples short of a whole frame are left out.
  if (m_inSpeech) finish(finished);
}

void Endpointer::processFrame(const std::int16_t* frame, std::vector<Segment>& finished) {
  const int n = m_settings.frameSamples;
  const double db = frameDb(frame, n);
  m_streamPos += static_cast<std::size_t>(n);
  // The first frame becomes the floor itself, so with a positive onsetDb it cannot count as loud.
  if (!m_floorKnown) {
    m_floorDb = db;
    m_floorKnown = true;
  }

  if (!m_inSpeech) {
    const bool loud = db > m_floorDb + m_settings.onsetDb && db > m_settings.minimumDb;
    m_loudRun = loud ? m_loudRun + 1 : 0;
    // The floor follows quiet frames: quickly down, slowly up, and not at all
    // while a possible onset is building.
    if (!loud) m_floorDb += (db < m_floorDb ? 0.2 : 0.02) * (db - m_floorDb);
    m_history.emplace_back(frame, frame + n);
    m_historyDb.push_back(db);
    const auto keep = static_cast<std::size_t>(m_settings.leadInFrames + m_settings.onsetFrames);
    while (m_history.size() > keep) {
      m_history.pop_front();
      m_historyDb.pop_front();
    }
    if (m_loudRun >= m_settings.onsetFrames) {
      m_inSpeech = true;
      m_current = {};
      // With the defaults up to 48 frames of 160 samples are held: at position 16000 the segment
      // starts at 16000 - 7680 = 8320.
      m_current.startSample = m_streamPos - m_history.size() * static_cast<std::size_t>(n);
      for (std::size_t f = 0; f < m_history.size(); ++f) {
        m_current.samples.insert(m_current.samples.end(), m_history[f].begin(), m_history[f].end());
        m_current.frameEnergyDb.push_back(m_historyDb[f]);
      }
      m_history.clear();
      m_historyDb.clear();
      // The onset run counts as speech: after the default 8 frames, 12 more voiced ones reach the
      // minimum of 20.
      m_speechFrames = m_loudRun;
      m_quietRun = 0;
      m_current.speechEndSample = m_streamPos;
    }
    return;
  }

  m_current.samples.insert(m_current.samples.end(), frame, frame + n);
  m_current.frameEnergyDb.push_back(db);
  const bool voiced = db > m_floorDb + m_settings.holdDb && db > m_settings.minimumDb;
  if (voiced) {
    ++m_speechFrames;
    m_quietRun = 0;
    m_current.speechEndSample = m_streamPos;
  } else {
    ++m_quietRun;
  }
  // The maximum length includes the lead-in.
  if (m_quietRun >= m_settings.hangoverFrames ||
      static_cast<int>(m_current.frameEnergyDb.size()) >= m_settings.maximumFrames) {
    finish(finished);
  }
}

void Endpointer::finish(std::vector<Segment>& finished) {
  m_current.decidedAtSample = m_streamPos;
  // A segment with too few voiced frames is dropped silently; the state returns to quiet either
  // way.
  if (m_speechFrames >= m_settings.minimumSpeechFrames) finished.push_back(std::move(m_current));
  m_current = {};
  m_inSpeech = false;
  m_loudRun = m_quietRun = m_speechFrames = 0;
}

}  // namespace orvim
