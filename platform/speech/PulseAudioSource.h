#pragma once
// The user's default capture device through the sound server's simple API
// (PulseAudio, or PipeWire's pulse service): 16 kHz mono S16LE, the server
// resamples. Reads block on the caller's thread for at most one fragment.

#include <string>

#include "platform/speech/AudioSource.h"

struct pa_simple;

namespace orvim {

class PulseAudioSource : public AudioSource {
public:
  explicit PulseAudioSource(std::string applicationName = "Orvim");
  ~PulseAudioSource() override;
  PulseAudioSource(const PulseAudioSource&) = delete;
  PulseAudioSource& operator=(const PulseAudioSource&) = delete;

  void open() override;
  std::size_t read(std::int16_t* buffer, std::size_t maxSamples) override;
  void close() override;

private:
  std::string m_applicationName;
  pa_simple* m_stream = nullptr;
};

}  // namespace orvim
