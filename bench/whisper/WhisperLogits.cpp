// whisper-logits MODEL_DIR SAMPLES FRAMES OUT [TOKEN...]
// The project's Whisper on one clip, for the reference check in tools/:
// SAMPLES is raw float32 16 kHz mono; writes OUT.mel (mel bins x FRAMES,
// row-major float32) and, when tokens are given, OUT.logits (one row of the
// vocabulary's logits after each token, the tokens fed one at a time
// through the decoder's cache), and prints the free greedy transcription's
// tokens and text.

#include "speech/whisper/Transcribe.h"
#include "speech/whisper/WhisperModel.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

using namespace orvim::whisper;

int main(int argc, char** argv) {
  if (argc < 5) {
    std::cerr << "usage: whisper-logits MODEL_DIR SAMPLES.f32 FRAMES OUT [TOKEN...]\n";
    return 2;
  }
  try {
    const auto model = Model::load(argv[1]);
    std::ifstream in(argv[2], std::ios::binary);
    std::vector<float> samples;
    for (float s; in.read(reinterpret_cast<char*>(&s), sizeof s);) samples.push_back(s);
    const int frames = std::atoi(argv[3]);
    const std::string out = argv[4];

    const Eigen::MatrixXf mel = model->logMel(samples, frames);
    {
      const Eigen::Matrix<float, Eigen::Dynamic, Eigen::Dynamic, Eigen::RowMajor> rows = mel;
      std::ofstream melFile(out + ".mel", std::ios::binary);
      melFile.write(reinterpret_cast<const char*>(rows.data()), static_cast<std::streamsize>(rows.size() * 4));
    }
    const auto audio = model->encode(mel);
    if (argc > 5) {
      std::ofstream logitsFile(out + ".logits", std::ios::binary);
      const auto decoder = model->decoder(audio);
      for (int i = 5; i < argc; ++i) {
        const int token = std::atoi(argv[i]);
        const Eigen::VectorXf logits = decoder->feed(std::span(&token, 1));
        logitsFile.write(reinterpret_cast<const char*>(logits.data()), static_cast<std::streamsize>(logits.size() * 4));
      }
    }
    const Transcription t = transcribe(*model, audio);
    std::cout << "tokens";
    for (int id : t.tokens) std::cout << ' ' << id;
    std::cout << "\ntext " << t.text << "\nno_speech " << t.noSpeechProbability << "\n";
  } catch (const ModelError& e) {
    std::cerr << "whisper-logits: " << e.what() << "\n";
    return 1;
  }
  return 0;
}
