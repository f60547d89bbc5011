// engine-memory [--model DIR] [--grammar PATH]: what loading the recogniser
// costs the process in memory. Reads VmRSS and VmHWM from /proc/self/status
// before anything of the speech layer is loaded (the baseline), after the
// engine and its grammar are loaded, and after it has decoded a few
// utterances (decoding allocates its frame buffers and search histories on
// first use). The figures are the differences and ratios against that
// baseline of the same process.

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "core/OrvimError.h"
#include "speech/CommandGrammar.h"
#include "speech/pocketsphinx/RecognitionEngine.h"
#include "speech/pocketsphinx/RejectionRule.h"
#include "speech/WavFileSource.h"

using namespace orvim;

namespace {

struct Memory {
  double rssMiB = 0.0;
  double hwmMiB = 0.0;
};

Memory readMemory() {
  Memory m;
  std::ifstream status("/proc/self/status");
  std::string key;
  while (status >> key) {
    double kib = 0.0;
    if (key == "VmRSS:" && status >> kib) m.rssMiB = kib / 1024.0;
    else if (key == "VmHWM:" && status >> kib) m.hwmMiB = kib / 1024.0;
    std::string rest;
    std::getline(status, rest);
  }
  return m;
}

void report(const char* stage, const Memory& m, const Memory& baseline) {
  std::printf("%-16s VmRSS=%.1f MiB (+%.1f, x%.2f)  VmHWM=%.1f MiB (+%.1f, x%.2f)\n", stage, m.rssMiB,
              m.rssMiB - baseline.rssMiB, m.rssMiB / baseline.rssMiB, m.hwmMiB, m.hwmMiB - baseline.hwmMiB,
              m.hwmMiB / baseline.hwmMiB);
}

// Speech-like bursts: a harmonic tone with a moving pitch over faint noise,
// so that the command grammar hears words and every pass runs.
std::vector<std::int16_t> bursts() {
  std::vector<std::int16_t> out;
  std::uint32_t seed = 11;
  for (int i = 0; i < 16000 * 2; ++i) {
    seed = seed * 1664525u + 1013904223u;
    const double t = i / 16000.0;
    double v = static_cast<double>(static_cast<int>(seed >> 24) - 128) / 2.0;
    if (t > 0.4 && t < 1.4) {
      const double f = 140.0 + 60.0 * t;
      for (int h = 1; h <= 8; ++h) v += 2500.0 / h * std::sin(2 * 3.14159265358979 * f * h * t);
    }
    out.push_back(static_cast<std::int16_t>(v));
  }
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  try {
    std::string grammarPath = ORVIM_SOURCE_GRAMMAR;
    SpeechModelPaths model = SpeechModelPaths::forProgram(ORVIM_SOURCE_VOICE_DIR);
    std::vector<std::string> wavs;
    for (int i = 1; i < argc; ++i) {
      const std::string a = argv[i];
      if (a == "--model" && i + 1 < argc) model.acousticModelDir = argv[++i];
      else if (a == "--grammar" && i + 1 < argc) grammarPath = argv[++i];
      else wavs.push_back(a);  // further utterances to decode
    }
    const Memory baseline = readMemory();
    report("baseline", baseline, baseline);
    auto grammar = std::make_shared<const CommandGrammar>(
        CommandGrammar::loadFromFile(grammarPath, model.dictionaryPath));
    auto engine = std::make_unique<RecognitionEngine>(model);
    engine->setGrammar(*grammar);
    report("loaded", readMemory(), baseline);

    std::vector<std::vector<std::int16_t>> utterances{bursts()};
    for (const auto& w : wavs) utterances.push_back(WavFileSource::readAll(w));
    const RejectionRule all = RejectionRule::acceptAll();
    std::size_t words = 0;
    for (const auto& u : utterances) {
      const std::vector<double> energy(u.size() / 160, 60.0);
      words += engine->decode(u.data(), u.size(), energy, all).words.size();
    }
    report("after decoding", readMemory(), baseline);
    std::printf("utterances=%zu words=%zu\n", utterances.size(), words);
    return 0;
  } catch (const OrvimError& e) {
    std::fprintf(stderr, "engine-memory: error %d: %s\n", e.number(), e.messageText().c_str());
  } catch (const std::exception& e) {
    std::fprintf(stderr, "engine-memory: %s\n", e.what());
  }
  return 1;
}
