#pragma once
// The user's default capture device through the sound server's simple API
// (PulseAudio, or PipeWire's pulse service): 16 kHz mono S16LE, the server
// resamples. Reads block on the caller's thread for at most one fragment.
// Opening waits for the server for a few seconds at most: the simple API has
// no timeout of its own (it gives a server that accepts the connection and
// never answers 30 s), so the connection is made on a thread of its own
// that is left to finish by itself when the wait is over.

#include <chrono>
#include <memory>
#include <mutex>
#include <string>

#include "speech/AudioSource.h"

struct pa_simple;

namespace orvim {

class PulseAudioSource : public AudioSource {
public:
  // Long enough for a server that is started on demand (autospawn, socket
  // activation) on a busy machine; a running one answers within
  // milliseconds.
  static constexpr std::chrono::milliseconds kOpenTimeout{5000};

  explicit PulseAudioSource(std::string applicationName = "Orvim",
                            std::chrono::milliseconds openTimeout = kOpenTimeout);
  ~PulseAudioSource() override;
  PulseAudioSource(const PulseAudioSource&) = delete;
  PulseAudioSource& operator=(const PulseAudioSource&) = delete;

  void open() override;
  std::size_t read(std::int16_t* buffer, std::size_t maxSamples) override;
  void close() override;
  void interrupt() override;

  // The cause of a failed connection in words a person can act on, from the
  // library's error code ("no sound server is running (PulseAudio or
  // PipeWire)" for a refused connection); strError gives the rest.
  static std::string openFailureCause(int error, const char* (*strError)(int));

private:
  struct Connection;

  std::string m_applicationName;
  std::chrono::milliseconds m_openTimeout;
  pa_simple* m_stream = nullptr;
  std::mutex m_connectingMutex;  // guards m_connecting, which interrupt() reads
  std::shared_ptr<Connection> m_connecting;
};

}  // namespace orvim
