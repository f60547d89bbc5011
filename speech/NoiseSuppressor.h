#pragma once
// Steady background noise taken out of the 16 kHz stream before it is cut
// into utterances and decoded (speexdsp's preprocessor: spectral noise
// suppression only, no gain control or dereverberation). It must run over
// the stream continuously: its noise estimate needs the quiet before an
// utterance. It only pays with an acoustic model adapted on audio that went
// through the same suppressor (tools/adapt-speech-model --denoiser).

#include <cstddef>
#include <cstdint>
#include <vector>

struct SpeexPreprocessState_;

namespace orvim {

class NoiseSuppressor {
public:
  static constexpr std::size_t kFrameSamples = 160;  // 10 ms
  static constexpr int kSuppressionDb = -30;

  NoiseSuppressor();
  ~NoiseSuppressor();
  NoiseSuppressor(const NoiseSuppressor&) = delete;
  NoiseSuppressor& operator=(const NoiseSuppressor&) = delete;

  // Appends the suppressed samples of whole frames to out; a partial frame
  // waits for the next call.
  void process(const std::int16_t* samples, std::size_t count, std::vector<std::int16_t>& out);
  // Forgets the noise estimate and any partial frame, as for a new stream.
  void reset();

  // A whole recording at once (for tools): the samples after suppression,
  // the last partial frame left as it is.
  static std::vector<std::int16_t> suppressAll(const std::vector<std::int16_t>& samples);

private:
  void create();

  SpeexPreprocessState_* m_state = nullptr;
  std::vector<std::int16_t> m_partial;
};

}  // namespace orvim
