#include "speech/WavFileSource.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <thread>

#include "core/OrvimError.h"

namespace orvim {

namespace {

// Reads stay this short so that the consumer sees the stream in the
// same small steps as from a capture device.
constexpr std::size_t kChunkSamples = AudioSource::kSampleRate / 50;

// The longest file taken: an hour of 16 kHz 16-bit mono (115.2 MB) and room
// for its header. Test clips and room sessions last seconds to minutes.
constexpr std::uintmax_t kMaximumFileBytes = 3600ULL * AudioSource::kSampleRate * 2 + 65536;

[[noreturn]] void invalid(const std::string& path, const std::string& what) {
  throw OrvimError(toInt(ErrorNumber::AudioFileInvalid),
                   "The audio file " + path + " cannot be used: " + what);
}

std::uint32_t le32(const unsigned char* p) {
  return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
         static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}
std::uint16_t le16(const unsigned char* p) {
  return static_cast<std::uint16_t>(p[0] | p[1] << 8);
}

}  // namespace

WavFileSource::WavFileSource(std::string path, WavPacing pacing)
    : m_path(std::move(path)), m_pacing(pacing) {}

std::vector<std::int16_t> WavFileSource::readAll(const std::string& path) {
  namespace fs = std::filesystem;
  // Only a regular file of bounded size is read: a folder cannot be read at
  // all, a FIFO would block the reader until some writer appears, and a
  // device such as /dev/zero never ends.
  std::error_code ec;
  const fs::file_status status = fs::status(path, ec);
  if (status.type() == fs::file_type::not_found) {
    throw OrvimError(static_cast<int>(ErrorNumber::FileNotFound), "File not found: " + path);
  }
  if (fs::is_directory(status)) invalid(path, "it is a folder");
  if (!fs::is_regular_file(status)) invalid(path, "it is not a regular file");
  const std::uintmax_t fileSize = fs::file_size(path, ec);
  if (ec) invalid(path, "its size cannot be read");
  if (fileSize > kMaximumFileBytes) invalid(path, "it is longer than an hour of audio");
  std::ifstream in(path, std::ios::binary);
  if (!in) throw OrvimError(static_cast<int>(ErrorNumber::FileNotFound), "File not found: " + path);
  // At most one byte more than the size taken: a file that grows meanwhile
  // cannot make the read unbounded, and one grown past the bound is refused.
  std::vector<unsigned char> bytes(static_cast<std::size_t>(fileSize) + 1);
  in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  if (in.bad()) invalid(path, "it cannot be read");
  bytes.resize(static_cast<std::size_t>(in.gcount()));
  if (bytes.size() > kMaximumFileBytes) invalid(path, "it is longer than an hour of audio");
  if (bytes.size() < 12 || std::memcmp(bytes.data(), "RIFF", 4) != 0 ||
      std::memcmp(bytes.data() + 8, "WAVE", 4) != 0) {
    invalid(path, "not a RIFF/WAVE file");
  }
  bool haveFormat = false;
  std::size_t pos = 12;
  while (pos + 8 <= bytes.size()) {
    const unsigned char* chunk = bytes.data() + pos;
    const std::size_t size = le32(chunk + 4);
    const std::size_t body = pos + 8;
    const std::size_t available = std::min(size, bytes.size() - body);
    if (std::memcmp(chunk, "fmt ", 4) == 0) {
      if (available < 16) invalid(path, "short format chunk");
      const unsigned char* f = bytes.data() + body;
      const std::uint16_t format = le16(f);
      if ((format != 1 && format != 0xFFFE) || le16(f + 2) != 1 || le32(f + 4) != kSampleRate ||
          le16(f + 14) != 16) {
        invalid(path, "it must be 16-bit PCM, one channel, 16000 Hz");
      }
      haveFormat = true;
    } else if (std::memcmp(chunk, "data", 4) == 0) {
      if (!haveFormat) invalid(path, "data before the format chunk");
      std::vector<std::int16_t> samples(available / 2);
      for (std::size_t i = 0; i < samples.size(); ++i) {
        samples[i] = static_cast<std::int16_t>(le16(bytes.data() + body + 2 * i));
      }
      return samples;
    }
    pos = body + size + (size & 1);
  }
  invalid(path, "no audio data");
}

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
