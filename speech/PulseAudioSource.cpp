#include "speech/PulseAudioSource.h"

#include <algorithm>
#include <condition_variable>
#include <thread>

#include "core/OrvimError.h"
#include "speech/PulseSimpleLibrary.h"

namespace orvim {

namespace {
// 50 ms fragments: short enough that a stop request or the end of an
// utterance is noticed quickly, long enough to keep wake-ups rare.
constexpr std::uint32_t kFragmentBytes = AudioSource::kSampleRate / 20 * 2;

std::string duration(std::chrono::milliseconds ms) {
  if (ms.count() % 1000 == 0) return std::to_string(ms.count() / 1000) + " s";
  return std::to_string(ms.count()) + " ms";
}

}  // namespace

// One attempt to connect, shared by open() and the thread that makes it.
// When open() stops waiting, the attempt is abandoned: the thread frees
// whatever stream it gets in the end.
struct PulseAudioSource::Connection {
  std::mutex mutex;
  std::condition_variable settled;
  bool done = false;
  bool abandoned = false;
  bool interrupted = false;
  pa_simple* stream = nullptr;
  int error = 0;
};

PulseAudioSource::PulseAudioSource(std::string applicationName, std::chrono::milliseconds openTimeout)
    : m_applicationName(std::move(applicationName)), m_openTimeout(openTimeout) {}

PulseAudioSource::~PulseAudioSource() { close(); }

// What a failed connection means to a person, in place of the library's
// terse text ("Connection refused" when no server listens).
std::string PulseAudioSource::openFailureCause(int error, const char* (*strError)(int)) {
  switch (error) {
    case PA_ERR_CONNECTIONREFUSED:
    case PA_ERR_INVALIDSERVER:
      return "no sound server is running (PulseAudio or PipeWire)";
    case PA_ERR_NOENTITY:
      return "the sound server has no microphone (no capture device is connected or chosen)";
    case PA_ERR_ACCESS:
    case PA_ERR_AUTHKEY:
      return "the sound server refused this program access";
    default:
      return strError != nullptr ? strError(error) : "error " + std::to_string(error);
  }
}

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
    throw OrvimError(toInt(ErrorNumber::AudioDeviceUnavailable),
                     "No audio capture device could be opened: the PulseAudio client library is missing");
  }
  auto connection = std::make_shared<Connection>();
  {
    std::lock_guard lock(m_connectingMutex);
    m_connecting = connection;
  }
  // The thread holds copies of all it uses, so that it may outlive this
  // source and the wait below.
  std::thread([connection, name = m_applicationName, spec, attr, simpleNew = pulse.simpleNew,
               simpleFree = pulse.simpleFree] {
    int error = 0;
    pa_simple* stream =
        simpleNew(nullptr, name.c_str(), PA_STREAM_RECORD, nullptr, "Voice commands", &spec, nullptr, &attr, &error);
    std::unique_lock lock(connection->mutex);
    if (connection->abandoned) {
      lock.unlock();
      if (stream != nullptr) simpleFree(stream);
      return;
    }
    connection->stream = stream;
    connection->error = error;
    connection->done = true;
    connection->settled.notify_all();
  }).detach();

  bool done = false;
  bool interrupted = false;
  {
    std::unique_lock lock(connection->mutex);
    connection->settled.wait_for(lock, m_openTimeout,
                                 [&connection] { return connection->done || connection->interrupted; });
    done = connection->done;
    interrupted = connection->interrupted;
    if (!done) connection->abandoned = true;
  }
  {
    std::lock_guard lock(m_connectingMutex);
    m_connecting.reset();
  }
  if (!done) {
    throw OrvimError(toInt(ErrorNumber::AudioDeviceUnavailable),
                     interrupted ? std::string("No audio capture device could be opened: the attempt was stopped")
                                 : "No audio capture device could be opened: the sound server did not answer within " +
                                       duration(m_openTimeout));
  }
  if (connection->stream == nullptr) {
    throw OrvimError(toInt(ErrorNumber::AudioDeviceUnavailable),
                     std::string("No audio capture device could be opened: ") +
                         openFailureCause(connection->error, pulse.strError));
  }
  m_stream = connection->stream;
}

void PulseAudioSource::interrupt() {
  std::shared_ptr<Connection> connection;
  {
    std::lock_guard lock(m_connectingMutex);
    connection = m_connecting;
  }
  if (!connection) return;
  std::lock_guard lock(connection->mutex);
  connection->interrupted = true;
  connection->settled.notify_all();
}

std::size_t PulseAudioSource::read(std::int16_t* buffer, std::size_t maxSamples) {
  if (m_stream == nullptr) return 0;
  // The simple API reads exactly the requested size; ask for one fragment at
  // most so the call returns at the fragment rate.
  const std::size_t samples = std::min<std::size_t>(maxSamples, kFragmentBytes / 2);
  const PulseSimpleLibrary& pulse = PulseSimpleLibrary::get();
  int error = 0;
  if (pulse.simpleRead(m_stream, buffer, samples * sizeof(std::int16_t), &error) < 0) {
    throw OrvimError(toInt(ErrorNumber::AudioDeviceFailed),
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
