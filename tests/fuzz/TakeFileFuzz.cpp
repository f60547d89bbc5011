// A take's file on any bytes: checked without a crash, a verdict with a
// reason for every refusal, and a take passed only when it reads as the
// 16 kHz mono 16-bit audio the adaptation takes. The same samples checked
// as recorded audio of any rate and channel count end with a verdict too.

#include "tests/fuzz/FuzzCheck.h"

#include "core/OrvimError.h"
#include "speech/WavFile.h"
#include "training/TakeCheck.h"

#include <cstring>
#include <fstream>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const std::string path = std::string(orvim::fuzz::scratchFolder()) + "/take.wav";
  {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  }
  const int words = size > 0 ? data[0] % 12 : 0;
  const orvim::TakeVerdict verdict = orvim::checkTakeFile(path, words);
  FUZZ_CHECK((verdict.problem == orvim::TakeProblem::None) == verdict.message.empty(), verdict.message.c_str());
  if (verdict.problem == orvim::TakeProblem::None) {
    try {
      FUZZ_CHECK(!orvim::readMono16kWav(path).empty(), "a take of no samples passed");
    } catch (const orvim::OrvimError& e) {
      FUZZ_CHECK(false, e.messageText().c_str());
    }
  }
  if (size >= 4) {
    std::vector<std::int16_t> samples((size - 4) / 2);
    if (!samples.empty()) std::memcpy(samples.data(), data + 4, samples.size() * 2);
    const int rates[] = {8000, 16000, 22050, 44100, 48000, 0, -1};
    const int rate = rates[data[1] % 7];
    const int channels = data[2] % 4;
    const orvim::TakeVerdict raw = orvim::checkTake(samples, rate, channels, words);
    FUZZ_CHECK((raw.problem == orvim::TakeProblem::None) == raw.message.empty(), raw.message.c_str());
  }
  return 0;
}
