/*
 * Denoises audio with speexdsp one 160-sample frame at a time, each overwritten in place. The
 * library state and the samples left in m_partial carry over between calls, so one object serves
 * one stream, fed in order, until reset.
 */
#include "speech/NoiseSuppressor.h"

#include <speex/speex_preprocess.h>

#include <algorithm>

namespace orvim {

NoiseSuppressor::NoiseSuppressor() { create(); }

NoiseSuppressor::~NoiseSuppressor() {
  if (m_state != nullptr) speex_preprocess_state_destroy(m_state);
}

void NoiseSuppressor::create() {
  m_state = speex_preprocess_state_init(static_cast<int>(kFrameSamples), 16000);
  int on = 1;
  int off = 0;
  int suppression = kSuppressionDb;
  speex_preprocess_ctl(m_state, SPEEX_PREPROCESS_SET_DENOISE, &on);
  speex_preprocess_ctl(m_state, SPEEX_PREPROCESS_SET_NOISE_SUPPRESS, &suppression);
  speex_preprocess_ctl(m_state, SPEEX_PREPROCESS_SET_AGC, &off);
  speex_preprocess_ctl(m_state, SPEEX_PREPROCESS_SET_DEREVERB, &off);
}

void NoiseSuppressor::reset() {
  // create() overwrites m_state, so the old state has to be destroyed first or it would leak.
  speex_preprocess_state_destroy(m_state);
  m_partial.clear();
  create();
}

void NoiseSuppressor::process(const std::int16_t* samples, std::size_t count, std::vector<std::int16_t>& out) {
  std::size_t pos = 0;
  if (!m_partial.empty()) {
    const std::size_t take = std::min(count, kFrameSamples - m_partial.size());
    m_partial.insert(m_partial.end(), samples, samples + take);
    pos = take;
    // Returning here keeps the short frame; the assign at the end would overwrite it.
    if (m_partial.size() < kFrameSamples) return;
    speex_preprocess_run(m_state, m_partial.data());
    out.insert(out.end(), m_partial.begin(), m_partial.end());
    m_partial.clear();
  }
  // With 100 samples waiting and 400 arriving, 60 complete the first frame, two more run here and
  // 20 wait.
  for (; pos + kFrameSamples <= count; pos += kFrameSamples) {
    // An index, since the insert may reallocate out.
    const std::size_t start = out.size();
    out.insert(out.end(), samples + pos, samples + pos + kFrameSamples);
    speex_preprocess_run(m_state, out.data() + start);
  }
  m_partial.assign(samples + pos, samples + count);
}

std::vector<std::int16_t> NoiseSuppressor::suppressAll(const std::vector<std::int16_t>& samples) {
  NoiseSuppressor suppressor;
  std::vector<std::int16_t> out;
  out.reserve(samples.size());
  suppressor.process(samples.data(), samples.size(), out);
  // Adding the unfinished frame makes the output as long as the input.
  out.insert(out.end(), suppressor.m_partial.begin(), suppressor.m_partial.end());
  return out;
}

}  // namespace orvim
