#include "speech/WavFileSource.h"

#include <algorithm>
#include <thread>

#include "speech/WavFile.h"

namespace orvim {

namespace {

// Reads stay this short so that the consumer sees the stream in the
// same small steps as from a capture device.
constexpr std::size_t kChunkSamples = AudioSource::kSampleRate / 50;

}  // namespace

WavFileSource::WavFileSource(std::string path, WavPacing pacing)
    : m_path(std::move(path)), m_pacing(pacing) {}

std::vector<std::int16_t> WavFileSource::readAll(const std::string& path) { return readMono16kWav(path); }

void WavFileSource::open() {
  m_samples = readAll(m_path);
  m_position = 0;
  m_start = std::chrono::steady_clock::now();
  m_open = true;
}

std::size_t WavFileSource::read(std::int16_t* buffer, std::size_t maxSamples) {
  if (!m_open || m_position >= m_samples.size()) return 0;
  const std::size_t n = std::min({maxSamples, kChunkSamples, m_samples.size() - m_position});
  if (m_pacing == WavPacing::RealTime) {
    // Each sample is handed out no earlier than it would have been spoken.
    const auto due = m_start + std::chrono::microseconds(
                                   static_cast<long long>((m_position + n) * 1000000 / kSampleRate));
    std::this_thread::sleep_until(due);
  }
  std::copy_n(m_samples.begin() + static_cast<std::ptrdiff_t>(m_position), n, buffer);
  m_position += n;
  return n;
}

void WavFileSource::close() {
  m_open = false;
  m_samples.clear();
  m_position = 0;
}

}  // namespace orvim
