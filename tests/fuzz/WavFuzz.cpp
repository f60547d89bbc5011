// The WAV reader on any file: it either refuses the file with an OrvimError
// or gives no more samples than the file holds, and the file played as the
// microphone (as fast as it is read) delivers exactly those samples.

#include "tests/fuzz/FuzzCheck.h"

#include "core/OrvimError.h"
#include "speech/WavFileSource.h"

#include <fstream>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const std::string path = std::string(orvim::fuzz::scratchFolder()) + "/input.wav";
  {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  }
  std::vector<std::int16_t> samples;
  try {
    samples = orvim::WavFileSource::readAll(path);
  } catch (const orvim::OrvimError&) {
    return 0;
  }
  // The RIFF header (12 bytes), a format chunk (8 + at least 16) and the data
  // chunk's header (8) come before the samples.
  FUZZ_CHECK(size >= 44 && samples.size() <= (size - 44) / 2, "more samples than the file holds");

  orvim::WavFileSource source(path, orvim::WavPacing::AsFastAsRead);
  source.open();
  std::vector<std::int16_t> played;
  std::int16_t buffer[512];
  for (std::size_t got; (got = source.read(buffer, 512)) > 0;) {
    played.insert(played.end(), buffer, buffer + got);
    FUZZ_CHECK(played.size() <= samples.size(), "the stream goes on past the file");
  }
  source.close();
  FUZZ_CHECK(played == samples, "the stream differs from the file");
  return 0;
}
