#pragma once
// The one reader and writer of WAV files: the takes, the test clips, the
// room sessions and the benchmarks' files all go through here.
//
// The reader takes any RIFF/WAVE layout far enough to name its format (so
// that a caller can say "not 16-bit" rather than "unreadable"), and the
// samples when the format is 16-bit PCM. WAVE_FORMAT_EXTENSIBLE counts as
// PCM only when its format chunk is complete and its sub-format is PCM's.
// Only a regular file of bounded size is read: a folder cannot be read at
// all, a FIFO would block until some writer appears, and a device such as
// /dev/zero never ends.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace orvim {

inline constexpr int kWavFormatPcm = 1;
inline constexpr int kWavFormatExtensible = 0xFFFE;

struct WavReading {
  // Empty when the file was read; else why not, as a phrase to follow
  // "cannot be used: " ("it is a folder", "it is not a RIFF/WAVE file").
  std::string problem;
  bool missing = false;  // the file does not exist (problem says so too)
  int format = 0;        // the format tag; an extensible file's sub-format
  int channels = 0;
  int sampleRate = 0;
  int bitsPerSample = 0;
  // The samples (interleaved when channels > 1), for 16-bit PCM only.
  std::vector<std::int16_t> samples;

  bool is16BitPcm() const { return format == kWavFormatPcm && bitsPerSample == 16; }
  // 16 kHz mono 16-bit PCM, the only format recognised and recorded.
  bool isMono16k() const;
};

// The longest file taken: an hour of 16 kHz 16-bit mono (115.2 MB) and room
// for its header. Test clips and room sessions last seconds to minutes.
inline constexpr std::uintmax_t kMaximumWavFileBytes = 3600ULL * 16000 * 2 + 65536;

WavReading readWavFile(const std::string& path);

// The samples of a 16 kHz mono 16-bit PCM file; raises OrvimError
// (FileNotFound, or AudioFileInvalid naming the path and the reason).
std::vector<std::int16_t> readMono16kWav(const std::string& path);

// The bytes of a 16 kHz mono 16-bit PCM file holding samples: the 44-byte
// header of a 16-byte format chunk, then the data.
std::string encodeMono16kWav(std::span<const std::int16_t> samples);

// Writes samples as a 16 kHz mono 16-bit PCM file, replacing any file of
// that name at once (replaceFile: a kill midway leaves the old file or the
// new one). Returns the reason when it cannot.
std::optional<std::string> writeMono16kWav(const std::string& path, std::span<const std::int16_t> samples);

}  // namespace orvim
