/*
 * Turns WAV bytes into samples and samples back into WAV bytes. Reading first checks the path and
 * size, then loads the file into memory and walks its RIFF chunks: the format chunk fills the
 * fields that decide whether the data chunk is decoded. A refusal travels as text in the result,
 * and only the strict mono reader turns it into an exception. Writing builds the complete file in
 * memory before handing it to replaceFile.
 */
#include "speech/WavFile.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "core/FileReplacement.h"
#include "core/OrvimError.h"

namespace orvim {

namespace {

constexpr int kRate = 16000;

// The 14 bytes of KSDATAFORMAT_SUBTYPE_PCM's GUID after its first two
// (which repeat the format tag): xxxx0000-0000-0010-8000-00aa00389b71.
constexpr unsigned char kPcmGuidTail[14] = {0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x80,
                                            0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};

// Assembled byte by byte, so neither the host's byte order nor the alignment of p matters: 80 3E
// 00 00 gives 16000.
std::uint32_t le32(const unsigned char* p) {
  return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
         static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}
std::uint16_t le16(const unsigned char* p) { return static_cast<std::uint16_t>(p[0] | p[1] << 8); }

// Starts from a fresh result, so format fields already parsed are not passed on with a refusal.
WavReading refused(std::string why, bool missing = false) {
  WavReading r;
  r.problem = std::move(why);
  r.missing = missing;
  return r;
}

}  // namespace

bool WavReading::isMono16k() const { return is16BitPcm() && channels == 1 && sampleRate == kRate; }

WavReading readWavFile(const std::string& path) {
  namespace fs = std::filesystem;
  // With an error code, a failed status call does not throw; its result is not a regular file and
  // is refused below.
  std::error_code ec;
  const fs::file_status status = fs::status(path, ec);
  if (status.type() == fs::file_type::not_found) return refused("it does not exist", true);
  if (fs::is_directory(status)) return refused("it is a folder");
  if (!fs::is_regular_file(status)) return refused("it is not a regular file");
  const std::uintmax_t fileSize = fs::file_size(path, ec);
  if (ec) return refused("its size cannot be read");
  if (fileSize > kMaximumWavFileBytes) return refused("it is longer than an hour of audio");
  std::ifstream in(path, std::ios::binary);
  if (!in) return refused("it cannot be opened");
  // At most one byte more than the size taken: a file that grows meanwhile
  // cannot make the read unbounded, and one grown past the bound is refused.
  std::vector<unsigned char> bytes(static_cast<std::size_t>(fileSize) + 1);
  in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  // Asking for one byte too many normally ends in end-of-file, which sets the fail bit too, so
  // only bad() tells a real read error.
  if (in.bad()) return refused("it cannot be read");
  bytes.resize(static_cast<std::size_t>(in.gcount()));
  if (bytes.size() > kMaximumWavFileBytes) return refused("it is longer than an hour of audio");
  if (bytes.size() < 12 || std::memcmp(bytes.data(), "RIFF", 4) != 0 ||
      std::memcmp(bytes.data() + 8, "WAVE", 4) != 0) {
    return refused("it is not a RIFF/WAVE file");
  }
  WavReading wav;
  bool haveFormat = false;
  std::size_t pos = 12;
  // A whole 8-byte header must fit, which also keeps the subtraction for available from wrapping
  // below zero.
  while (pos + 8 <= bytes.size()) {
    const unsigned char* chunk = bytes.data() + pos;
    const std::size_t size = le32(chunk + 4);
    const std::size_t body = pos + 8;
    // The declared size may run past the end of the file; a data chunk cut short still yields the
    // samples present.
    const std::size_t available = std::min(size, bytes.size() - body);
    if (std::memcmp(chunk, "fmt ", 4) == 0) {
      if (size < 16 || available < 16) return refused("its format chunk is too short");
      const unsigned char* f = bytes.data() + body;
      wav.format = le16(f);
      wav.channels = le16(f + 2);
      wav.sampleRate = static_cast<int>(le32(f + 4));
      wav.bitsPerSample = le16(f + 14);
      // WAVE_FORMAT_EXTENSIBLE names the format in its sub-format GUID,
      // which a 40-byte chunk holds at its 24th byte. A shorter one, or a
      // GUID of another family, leaves the format unknown.
      if (wav.format == kWavFormatExtensible && size >= 40 && available >= 40 &&
          std::memcmp(f + 26, kPcmGuidTail, sizeof kPcmGuidTail) == 0) {
        // The GUID comparison skips these two bytes, so another tag of the same family, such as 3
        // for floating point, still fails is16BitPcm().
        wav.format = le16(f + 24);
      }
      haveFormat = true;
    } else if (std::memcmp(chunk, "data", 4) == 0) {
      if (!haveFormat) return refused("its data comes before its format");
      if (wav.is16BitPcm()) {
        // Rounds down: 7 bytes give 3 samples and the odd byte is ignored.
        wav.samples.resize(available / 2);
        for (std::size_t i = 0; i < wav.samples.size(); ++i) {
          wav.samples[i] = static_cast<std::int16_t>(le16(bytes.data() + body + 2 * i));
        }
      }
      // In other formats this returns with no samples and an empty problem, so callers must check
      // the format themselves.
      return wav;
    }
    // Chunks start on even offsets: a 5-byte body at 20 is followed by a pad byte, and the next
    // header is at 26.
    pos = body + size + (size & 1);
  }
  return refused("it has no audio data");
}

std::vector<std::int16_t> readMono16kWav(const std::string& path) {
  WavReading wav = readWavFile(path);
  if (wav.missing) throw OrvimError(toInt(ErrorNumber::FileNotFound), "File not found: " + path);
  if (wav.problem.empty() && !wav.isMono16k()) wav.problem = "it must be 16-bit PCM, one channel, 16000 Hz";
  if (!wav.problem.empty()) {
    throw OrvimError(toInt(ErrorNumber::AudioFileInvalid), "The audio file " + path + " cannot be used: " + wav.problem);
  }
  // A member is not moved implicitly on return; without std::move the whole recording would be
  // copied.
  return std::move(wav.samples);
}

std::string encodeMono16kWav(std::span<const std::int16_t> samples) {
  std::string out;
  out.reserve(44 + samples.size() * 2);
  const auto put = [&out](std::uint32_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xff));
  };
  const auto bytes = static_cast<std::uint32_t>(samples.size() * 2);
  out += "RIFF";
  // The RIFF size leaves out its own first 8 bytes, hence 44 - 8 = 36: 16000 samples give 32036.
  put(36 + bytes, 4);
  out += "WAVEfmt ";
  put(16, 4);
  put(kWavFormatPcm, 2);
  put(1, 2);
  put(kRate, 4);
  put(kRate * 2, 4);
  put(2, 2);
  put(16, 2);
  out += "data";
  put(bytes, 4);
  for (const std::int16_t v : samples) put(static_cast<std::uint16_t>(v), 2);
  return out;
}

std::optional<std::string> writeMono16kWav(const std::string& path, std::span<const std::int16_t> samples) {
  return replaceFile(path, encodeMono16kWav(samples));
}

}  // namespace orvim
