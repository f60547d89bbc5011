// whisper-bench [benchmark flags]: the project's Whisper on one core, for
// each model the hub cache holds of tiny.en, base.en and small.en: the
// front end and encoder over windows of 1, 3, 5 and 30 s, and one decoder
// step (one token after the prompt, on a 3 s window), with the logits of
// the whole vocabulary and of 32 candidates, and a step of a beam of 4 fed
// one by one and together. The counter
// "realtime" is seconds of audio per second of computing: the encoder's
// real-time factor is its inverse. Printed last: each model's resident
// memory after loading against the process before it, and against the
// weights' size.

#include "speech/whisper/ModelCache.h"
#include "speech/whisper/Transcribe.h"
#include "speech/whisper/WhisperModel.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

using namespace orvim::whisper;

namespace {

double residentMiB() {
  std::ifstream status("/proc/self/status");
  std::string key;
  double kib = 0.0;
  while (status >> key) {
    if (key == "VmRSS:" && status >> kib) return kib / 1024.0;
  }
  return 0.0;
}

struct Loaded {
  std::shared_ptr<const Model> model;
  double rssBeforeMiB = 0.0;
  double rssAfterMiB = 0.0;
};

std::map<std::string, Loaded>& models() {
  static std::map<std::string, Loaded> loaded;
  return loaded;
}

// A second of speech-like sound: a few harmonics under an envelope, so that
// the front end and encoder see no digital silence.
std::vector<float> sound(int seconds) {
  std::vector<float> samples(static_cast<std::size_t>(seconds) * 16000);
  for (std::size_t i = 0; i < samples.size(); ++i) {
    const double t = static_cast<double>(i) / 16000.0;
    const double envelope = 0.5 + 0.5 * std::sin(2.0 * M_PI * 3.0 * t);
    samples[i] = static_cast<float>(0.1 * envelope *
                                    (std::sin(2.0 * M_PI * 180.0 * t) + 0.5 * std::sin(2.0 * M_PI * 360.0 * t) +
                                     0.25 * std::sin(2.0 * M_PI * 1100.0 * t)));
  }
  return samples;
}

void encoder(benchmark::State& state, const Model* model, int seconds) {
  const std::vector<float> samples = sound(seconds);
  for (auto _ : state) {
    auto audio = model->encode(model->logMel(samples, seconds * 100));
    benchmark::DoNotOptimize(audio);
  }
  state.counters["realtime"] = benchmark::Counter(seconds, benchmark::Counter::kIsIterationInvariantRate);
}

void decoderStep(benchmark::State& state, const Model* model) {
  const auto audio = model->encode(model->logMel(sound(3), 300));
  const auto start = model->decoder(audio);
  start->feed(promptTokens(model->config()));
  const int token = model->tokenizer().encode(" five").front();
  for (auto _ : state) {
    state.PauseTiming();
    auto branch = start->clone();
    state.ResumeTiming();
    benchmark::DoNotOptimize(branch->feed(std::span(&token, 1)));
  }
}

// The same step giving the logits of 32 candidate tokens only, as a search
// held to a grammar asks for them.
void decoderStepCandidates(benchmark::State& state, const Model* model) {
  const auto audio = model->encode(model->logMel(sound(3), 300));
  const auto start = model->decoder(audio);
  start->feed(promptTokens(model->config()));
  const int token = model->tokenizer().encode(" five").front();
  std::vector<int> candidates;
  for (int i = 0; i < 32; ++i) candidates.push_back(token + 7 * i);
  for (auto _ : state) {
    state.PauseTiming();
    auto branch = start->clone();
    state.ResumeTiming();
    benchmark::DoNotOptimize(branch->feedFor(std::span(&token, 1), candidates));
  }
}

// One step of a beam of 4 hypotheses over the whole vocabulary: fed one by
// one (batched = 0) or all in one pass (batched = 1). The ratio of the two
// is what feeding the beam together saves.
void beamStep(benchmark::State& state, const Model* model) {
  const auto audio = model->encode(model->logMel(sound(3), 300));
  const auto start = model->decoder(audio);
  start->feed(promptTokens(model->config()));
  const int five = model->tokenizer().encode(" five").front();
  const std::vector<int> tokens{five, five + 1, five + 2, five + 3};
  const bool batched = state.range(0) != 0;
  for (auto _ : state) {
    state.PauseTiming();
    std::vector<std::unique_ptr<Model::Decoder>> beam;
    std::vector<Model::Decoder*> batch;
    for (std::size_t i = 0; i < tokens.size(); ++i) {
      beam.push_back(start->clone());
      batch.push_back(beam.back().get());
    }
    state.ResumeTiming();
    if (batched) {
      benchmark::DoNotOptimize(model->feedEach(batch, tokens));
    } else {
      for (std::size_t i = 0; i < tokens.size(); ++i) benchmark::DoNotOptimize(beam[i]->feed(std::span(&tokens[i], 1)));
    }
  }
}
}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  for (const char* name : {"tiny.en", "base.en", "small.en"}) {
    const auto folder = findCachedModel(std::string("openai/whisper-") + name);
    if (!folder) {
      std::printf("openai/whisper-%s is not in the hub cache %s: left out\n", name, hubCacheFolder().c_str());
      continue;
    }
    Loaded loaded;
    loaded.rssBeforeMiB = residentMiB();
    try {
      loaded.model = Model::load(*folder);
    } catch (const ModelError& e) {
      std::printf("openai/whisper-%s: %s\n", name, e.what());
      continue;
    }
    loaded.rssAfterMiB = residentMiB();
    const Model* model = loaded.model.get();
    models()[name] = std::move(loaded);
    for (int seconds : {1, 3, 5, 30}) {
      benchmark::RegisterBenchmark((std::string("encoder/") + name + "/" + std::to_string(seconds) + "s").c_str(),
                                   encoder, model, seconds)
          ->Unit(benchmark::kMillisecond);
    }
    benchmark::RegisterBenchmark((std::string("decoder_step/") + name).c_str(), decoderStep, model)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark((std::string("decoder_step_32_candidates/") + name).c_str(), decoderStepCandidates,
                                 model)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark((std::string("beam_step_4/") + name).c_str(), beamStep, model)
        ->ArgName("batched")
        ->Arg(0)
        ->Arg(1)
        ->Unit(benchmark::kMillisecond);
  }
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  std::printf("\nmemory: model, weights MiB, resident MiB added by loading, added / weights\n");
  for (const auto& [name, loaded] : models()) {
    const double weights = static_cast<double>(loaded.model->weightBytes()) / (1024.0 * 1024.0);
    const double added = loaded.rssAfterMiB - loaded.rssBeforeMiB;
    std::printf("  %-9s %8.1f %8.1f %6.2f\n", name.c_str(), weights, added, added / weights);
  }
  return 0;
}
