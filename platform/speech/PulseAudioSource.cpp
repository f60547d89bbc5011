#include "platform/speech/PulseAudioSource.h"

#include <algorithm>

#include <dlfcn.h>

#include <pulse/error.h>
#include <pulse/simple.h>

#include "platform/core/OrvimError.h"
#include "platform/speech/SpeechErrors.h"

namespace orvim {

namespace {
// 50 ms fragments: short enough that a stop request or the end of an
// utterance is noticed quickly, long enough to keep wake-ups rare.
constexpr std::uint32_t kFragmentBytes = AudioSource::kSampleRate / 20 * 2;

// The sound server's client library, loaded when a capture device is first
// opened rather than at program start: it brings a dozen codec libraries
// with it, which would slow the window's first appearance for nothing.
struct PulseSimpleLibrary {
  decltype(&pa_simple_new) simpleNew = nullptr;
  decltype(&pa_simple_read) simpleRead = nullptr;
  decltype(&pa_simple_free) simpleFree = nullptr;
  decltype(&pa_strerror) strError = nullptr;

  static const PulseSimpleLibrary& get() {
    static const PulseSimpleLibrary library = load();
    return library;
  }
  bool loaded() const { return simpleNew && simpleRead && simpleFree && strError; }

private:
  static PulseSimpleLibrary load() {
    PulseSimpleLibrary library;
    void* handle = dlopen("libpulse-simple.so.0", RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) return library;
    library.simpleNew = reinterpret_cast<decltype(&pa_simple_new)>(dlsym(handle, "pa_simple_new"));
    library.simpleRead = reinterpret_cast<decltype(&pa_simple_read)>(dlsym(handle, "pa_simple_read"));
    library.simpleFree = reinterpret_cast<decltype(&pa_simple_free)>(dlsym(handle, "pa_simple_free"));
    library.strError = reinterpret_cast<decltype(&pa_strerror)>(dlsym(handle, "pa_strerror"));
    return library;
  }
};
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
  const PulseSimpleLibrary& pulse = PulseSimpleLibrary::get();
  if (!pulse.loaded()) {
    throw OrvimError(toInt(SpeechErrorNumber::AudioDeviceUnavailable),
                     "No audio capture device could be opened: the PulseAudio client library is missing");
  }
  int error = 0;
  m_stream = pulse.simpleNew(nullptr, m_applicationName.c_str(), PA_STREAM_RECORD, nullptr,
                           "Voice commands", &spec, nullptr, &attr, &error);
  if (m_stream == nullptr) {
    throw OrvimError(toInt(SpeechErrorNumber::AudioDeviceUnavailable),
                     std::string("No audio capture device could be opened: ") + pulse.strError(error));
  }
}

std::size_t PulseAudioSource::read(std::int16_t* buffer, std::size_t maxSamples) {
  if (m_stream == nullptr) return 0;
  // The simple API reads exactly the requested size; ask for one fragment at
  // most so the call returns at the fragment rate.
  const std::size_t samples = std::min<std::size_t>(maxSamples, kFragmentBytes / 2);
  const PulseSimpleLibrary& pulse = PulseSimpleLibrary::get();
  int error = 0;
  if (pulse.simpleRead(m_stream, buffer, samples * sizeof(std::int16_t), &error) < 0) {
    throw OrvimError(toInt(SpeechErrorNumber::AudioDeviceFailed),
                     std::string("The audio capture device failed: ") + pulse.strError(error));
  }
  return samples;
}

void PulseAudioSource::close() {
  if (m_stream != nullptr) {
    PulseSimpleLibrary::get().simpleFree(m_stream);
    m_stream = nullptr;
  }
}

}  // namespace orvim
