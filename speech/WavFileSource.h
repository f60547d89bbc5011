#pragma once
// A WAV file played as if it were the microphone: 16 kHz mono 16-bit PCM,
// delivered at the pace of real time (or as fast as it is read, for
// benchmarks). Also reads whole files for tests and the benchmark.

#include <chrono>
#include <string>
#include <vector>

#include "speech/AudioSource.h"

namespace orvim {

enum class WavPacing { RealTime, AsFastAsRead };

class WavFileSource : public AudioSource {
public:
  explicit WavFileSource(std::string path, WavPacing pacing = WavPacing::RealTime);

  // Opens and checks the file (RIFF/WAVE, PCM, 16 bits, one channel, 16 kHz)
  // and starts the stream from its beginning.
  void open() override;
  std::size_t read(std::int16_t* buffer, std::size_t maxSamples) override;
  void close() override;

  // The samples of a whole WAV file of the format above (readMono16kWav);
  // raises OrvimError, also for a folder, a FIFO or device, and a file
  // longer than an hour.
  static std::vector<std::int16_t> readAll(const std::string& path);

private:
  std::string m_path;
  WavPacing m_pacing;
  std::vector<std::int16_t> m_samples;
  std::size_t m_position = 0;
  std::chrono::steady_clock::time_point m_start;
  bool m_open = false;
};

}  // namespace orvim
