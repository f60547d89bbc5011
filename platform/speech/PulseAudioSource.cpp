#include "platform/speech/PulseAudioSource.h"

#include <algorithm>

#include <pulse/error.h>
#include <pulse/simple.h>

#include "platform/core/OrvimError.h"
#include "platform/speech/SpeechErrors.h"

namespace orvim {

namespace {
// 50 ms fragments: short enough that a stop request or the end of an
// utterance is noticed quickly, long enough to keep wake-ups rare.
constexpr std::uint32_t kFragmentBytes = AudioSource::kSampleRate / 20 * 2;
}  // namespace

PulseAudioSource::PulseAudioSource(std::string applicationName)
    : m_applicationName(std::move(applicationName)) {}

PulseAudioSource::~PulseAudioSource() { close(); }

void PulseAudioSource::open() {
  if (m_stream != nullptr) return;
  pa_sample_spec spec{};
  spec.format = PA_SAMPLE_S16LE;
  spec.rate = kSampleRate;
  spec.channels = 1;
  pa_buffer_attr attr{};
  attr.maxlength = static_cast<std::uint32_t>(-1);
  attr.tlength = static_cast<std::uint32_t>(-1);
  attr.prebuf = static_cast<std::uint32_t>(-1);
  attr.minreq = static_cast<std::uint32_t>(-1);
  attr.fragsize = kFragmentBytes;
  int error = 0;
  m_stream = pa_simple_new(nullptr, m_applicationName.c_str(), PA_STREAM_RECORD, nullptr,
                           "Voice commands", &spec, nullptr, &attr, &error);
  if (m_stream == nullptr) {
    throw OrvimError(toInt(SpeechErrorNumber::AudioDeviceUnavailable),
                     std::string("No audio capture device could be opened: ") + pa_strerror(error));
  }
}

std::size_t PulseAudioSource::read(std::int16_t* buffer, std::size_t maxSamples) {
  if (m_stream == nullptr) return 0;
  // The simple API reads exactly the requested size; ask for one fragment at
  // most so the call returns at the fragment rate.
  const std::size_t samples = std::min<std::size_t>(maxSamples, kFragmentBytes / 2);
  int error = 0;
  if (pa_simple_read(m_stream, buffer, samples * sizeof(std::int16_t), &error) < 0) {
    throw OrvimError(toInt(SpeechErrorNumber::AudioDeviceFailed),
                     std::string("The audio capture device failed: ") + pa_strerror(error));
  }
  return samples;
}

void PulseAudioSource::close() {
  if (m_stream != nullptr) {
    pa_simple_free(m_stream);
    m_stream = nullptr;
  }
}

}  // namespace orvim
