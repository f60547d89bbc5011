// denoise-wav LIST IN_DIR OUT_DIR: runs the recognition pipeline's noise
// suppressor over WAV files, as the program runs it over the microphone's
// stream, so that the acoustic model can be adapted on the audio the decoder
// will get (tools/adapt-speech-model). LIST names one file a line, relative
// to IN_DIR, without the .wav extension; each goes to the same path under
// OUT_DIR as 16 kHz mono signed 16-bit WAV.

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include "core/OrvimError.h"
#include "speech/NoiseSuppressor.h"
#include "speech/WavFile.h"
#include "speech/WavFileSource.h"

using namespace orvim;

namespace {

void writeWav(const std::string& path, const std::vector<std::int16_t>& samples) {
  if (const auto failure = writeMono16kWav(path, samples)) throw std::runtime_error("cannot write " + path + ": " + *failure);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: denoise-wav LIST IN_DIR OUT_DIR\n");
    return 2;
  }
  try {
    std::ifstream list(argv[1]);
    if (!list) throw std::runtime_error(std::string("cannot read ") + argv[1]);
    const std::string in = argv[2];
    const std::string out = argv[3];
    std::string id;
    while (std::getline(list, id)) {
      if (id.empty()) continue;
      const std::string target = out + "/" + id + ".wav";
      std::filesystem::create_directories(std::filesystem::path(target).parent_path());
      writeWav(target, NoiseSuppressor::suppressAll(WavFileSource::readAll(in + "/" + id + ".wav")));
    }
    return 0;
  } catch (const OrvimError& e) {
    std::fprintf(stderr, "denoise-wav: error %d: %s\n", e.number(), e.messageText().c_str());
  } catch (const std::exception& e) {
    std::fprintf(stderr, "denoise-wav: %s\n", e.what());
  }
  return 1;
}
