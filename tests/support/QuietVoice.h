#pragma once
// Test doubles for voice input on the real speech model: a silent microphone
// and the voice settings that use it. The GUI-free doubles are in
// FakeServices.h.

#include "speech/AudioSource.h"
#include "voice/VoiceInput.h"

#include <algorithm>
#include <chrono>
#include <memory>
#include <thread>

namespace orvim::test {

// A microphone in a quiet room: silence, delivered in real time.
class SilentMicrophone : public AudioSource {
public:
  void open() override {}
  std::size_t read(std::int16_t* buffer, std::size_t maxSamples) override {
    const std::size_t n = std::min<std::size_t>(maxSamples, kSampleRate / 100);
    std::fill(buffer, buffer + n, std::int16_t{0});
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return n;
  }
  void close() override {}
};

// Voice input on the real speech model, listening to silence.
inline VoiceInputSettings quietVoice() {
  VoiceInputSettings settings;
  settings.microphone = [] { return std::make_unique<SilentMicrophone>(); };
  return settings;
}

}  // namespace orvim::test
