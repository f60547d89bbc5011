// voice-desk-bench MANIFEST [options]: what one speech engine costs at a
// desk, on one core (the process is pinned to the processor it starts on).
//
//   memory      resident memory before the engine is loaded (the baseline),
//               with it loaded and its grammar set, after decoding, and once
//               it is let go again (as when voice is switched off), against
//               the model's size on disk;
//   latency     end of speech to the Recognition for the commands of
//               MANIFEST (voice-bench's format) spoken in at most 3 s: the
//               stream time from the last loud frame to the endpointer's
//               decision plus the wall time of decoding, fed in 20 ms pieces
//               as from the microphone; p50 and p95, against the endpointer's
//               share alone;
//   background  CPU while listening to background alone (the --background
//               WAV files, else 120 s of synthesised pink noise with knocks):
//               CPU seconds per second of audio fed through the whole
//               pipeline, as % of one core, against the endpointer alone over
//               the same audio in the same run; with the commands the engine
//               let through (spurious, which must be none).
//
// Options: those of voice-bench's engine (--engine, --model, --whisper-model,
// --grammar, --rule, --accept-all, --set) and --background FILE (repeatable).

#include <malloc.h>
#include <sched.h>
#include <sys/resource.h>
#include <time.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "bench/voice/BenchSupport.h"
#include "core/OrvimError.h"
#include "speech/CommandGrammar.h"
#include "speech/Endpointer.h"
#include "speech/RecognitionPipeline.h"
#include "speech/WavFileSource.h"

using namespace orvim;

namespace {

constexpr std::size_t kPiece = 320;  // 20 ms
constexpr double kRate = AudioSource::kSampleRate;
constexpr double kLongestCommandSeconds = 3.0;

double rssMiB() {
  std::ifstream status("/proc/self/status");
  std::string key;
  while (status >> key) {
    double kib = 0.0;
    if (key == "VmRSS:" && status >> kib) return kib / 1024.0;
    std::string rest;
    std::getline(status, rest);
  }
  return 0.0;
}

double cpuSeconds() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

struct Options : bench::PipelineOptions {
  Options() : PipelineOptions(ORVIM_SOURCE_GRAMMAR, ORVIM_SOURCE_VOICE_DIR) {}
  std::string manifest;
  std::vector<std::string> backgrounds;
};

Options parseOptions(int argc, char** argv) {
  Options o;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    auto next = [&]() -> std::string {
      if (i + 1 >= argc) throw std::runtime_error(a + " needs a value");
      return argv[++i];
    };
    if (o.take(a, next)) continue;
    if (a == "--background") {
      o.backgrounds.push_back(next());
    } else if (o.manifest.empty() && a[0] != '-') {
      o.manifest = a;
    } else {
      throw std::runtime_error("unknown option " + a);
    }
  }
  if (o.manifest.empty()) throw std::runtime_error("usage: voice-desk-bench MANIFEST [options]");
  return o;
}

struct Command {
  std::string file;
  std::string expected;
};

std::vector<Command> readCommands(const std::string& path) {
  std::ifstream in(path);
  if (!in) throw std::runtime_error("cannot read " + path);
  const std::string base = path.find('/') == std::string::npos ? "." : path.substr(0, path.rfind('/'));
  std::vector<Command> commands;
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    std::stringstream ss(line);
    std::string file;
    std::string expected;
    std::getline(ss, file, '\t');
    std::getline(ss, expected, '\t');
    if (file.empty() || expected.empty()) continue;  // commands only
    commands.push_back({file[0] == '/' ? file : base + "/" + file, expected});
  }
  return commands;
}

// 120 s of pink noise (Paul Kellet's filter over white noise) at a room's
// level, with a knock every 7 s: what a quiet room sends while nobody speaks.
std::vector<std::int16_t> roomNoise() {
  std::vector<std::int16_t> out(static_cast<std::size_t>(120 * kRate));
  std::uint32_t seed = 29;
  double b0 = 0, b1 = 0, b2 = 0;
  for (std::size_t i = 0; i < out.size(); ++i) {
    seed = seed * 1664525u + 1013904223u;
    const double white = static_cast<double>(seed >> 8) / 8388608.0 - 1.0;
    b0 = 0.99765 * b0 + white * 0.0990460;
    b1 = 0.96300 * b1 + white * 0.2965164;
    b2 = 0.57000 * b2 + white * 1.0526913;
    double v = 600.0 * (b0 + b1 + b2 + white * 0.1848);
    const double t = static_cast<double>(i) / kRate;
    const double sinceKnock = std::fmod(t, 7.0);
    if (sinceKnock < 0.03) v += 8000.0 * std::exp(-sinceKnock * 150.0) * std::sin(2 * M_PI * 180.0 * t);
    out[i] = static_cast<std::int16_t>(std::clamp(v, -32768.0, 32767.0));
  }
  return out;
}

// The stretch of the clip between its first and last loud frames, in
// seconds: how long the command is spoken.
double spokenSeconds(const std::vector<std::int16_t>& audio) {
  std::vector<double> db;
  for (std::size_t pos = 0; pos + 160 <= audio.size(); pos += 160) {
    double sum = 0.0;
    for (std::size_t k = pos; k < pos + 160; ++k) sum += static_cast<double>(audio[k]) * audio[k];
    db.push_back(10.0 * std::log10(sum / 160.0 + 1.0));
  }
  if (db.empty()) return 0.0;
  const double loud = *std::max_element(db.begin(), db.end()) - 30.0;
  const auto first = std::find_if(db.begin(), db.end(), [&](double d) { return d >= loud; });
  const auto last = std::find_if(db.rbegin(), db.rend(), [&](double d) { return d >= loud; });
  return static_cast<double>((db.rend() - last) - (first - db.begin())) * 0.01;
}

std::vector<std::int16_t> withRoom(const std::vector<std::int16_t>& clip) {
  // A second of the clip's own lead-in before it and of its tail after, as
  // voice-bench feeds it, so the endpointer has learnt the room.
  std::vector<std::int16_t> audio;
  const std::size_t quarter = std::min<std::size_t>(clip.size(), AudioSource::kSampleRate / 4);
  while (quarter > 0 && audio.size() < AudioSource::kSampleRate) audio.insert(audio.end(), clip.begin(), clip.begin() + static_cast<std::ptrdiff_t>(quarter));
  audio.insert(audio.end(), clip.begin(), clip.end());
  const std::size_t end = audio.size();
  while (quarter > 0 && audio.size() < end + AudioSource::kSampleRate) {
    audio.insert(audio.end(), clip.end() - static_cast<std::ptrdiff_t>(quarter), clip.end());
  }
  return audio;
}

}  // namespace

int main(int argc, char** argv) {
  try {
    const Options options = parseOptions(argc, argv);
    // One core: the processor the bench started on.
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(sched_getcpu(), &one);
    if (sched_setaffinity(0, sizeof one, &one) != 0) throw std::runtime_error("cannot pin to one processor");

    const std::vector<Command> commands = readCommands(options.manifest);
    std::vector<std::vector<std::int16_t>> backgrounds;
    for (const auto& path : options.backgrounds) backgrounds.push_back(WavFileSource::readAll(path));
    if (backgrounds.empty()) backgrounds.push_back(roomNoise());
    auto grammar = std::make_shared<const CommandGrammar>(
        CommandGrammar::loadFromFile(options.grammar, options.model.dictionaryPath));
    malloc_trim(0);

    const double baseline = rssMiB();
    const auto loadStarted = std::chrono::steady_clock::now();
    std::unique_ptr<SpeechEngine> engine = options.makeEngine();
    engine->setGrammar(*grammar);
    const double loadSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - loadStarted).count();
    const double loaded = rssMiB();
    const double modelMiB = static_cast<double>(options.modelBytes()) / (1024.0 * 1024.0);
    std::printf("engine: %s\n", engine->description().c_str());
    std::printf("memory: model_on_disk_MiB=%.1f baseline_rss_MiB=%.1f loaded_rss_MiB=%.1f added_MiB=%.1f "
                "added_per_model_MiB=%.2f load_s=%.2f\n",
                modelMiB, baseline, loaded, loaded - baseline, modelMiB > 0 ? (loaded - baseline) / modelMiB : 0.0,
                loadSeconds);

    // Latency over the commands spoken in at most 3 s.
    RecognitionPipeline pipeline(*engine, grammar, options.endpointer);
    std::vector<double> latencies;
    std::vector<double> waits;  // the endpointer's share: speech end to decision
    int commandsTimed = 0;
    int right = 0;
    for (const Command& c : commands) {
      const std::vector<std::int16_t> clip = WavFileSource::readAll(c.file);
      if (spokenSeconds(clip) > kLongestCommandSeconds) continue;
      ++commandsTimed;
      const std::vector<std::int16_t> audio = withRoom(clip);
      pipeline.reset();
      std::vector<UtteranceOutcome> outcomes;
      std::vector<std::string> texts;
      for (std::size_t pos = 0; pos < audio.size(); pos += kPiece) {
        const std::size_t n = std::min(kPiece, audio.size() - pos);
        const std::size_t before = outcomes.size();
        pipeline.feed(audio.data() + pos, n, outcomes);
        for (std::size_t k = before; k < outcomes.size(); ++k) {
          const UtteranceOutcome& o = outcomes[k];
          if (o.kind != UtteranceOutcome::Kind::Recognition) continue;
          const double wait = static_cast<double>(pos + n - o.speechEndSample) / kRate;
          waits.push_back(1000.0 * wait);
          latencies.push_back(1000.0 * (wait + o.decodeTime.count()));
        }
      }
      pipeline.flush(outcomes);
      for (const auto& o : outcomes) {
        for (auto& t : phraseTexts(o)) texts.push_back(std::move(t));
      }
      if (bench::actionsOf(texts) == bench::actionsOf(bench::splitPhrases(c.expected))) ++right;
    }
    std::printf("latency: commands_up_to_3s=%d recognised=%zu right=%d p50_ms=%.0f p95_ms=%.0f "
                "endpointer_p95_ms=%.0f\n",
                commandsTimed, latencies.size(), right, bench::percentile(latencies, 0.5),
                bench::percentile(latencies, 0.95), bench::percentile(waits, 0.95));
    const double afterDecoding = rssMiB();

    // Background alone: the whole pipeline, then the endpointer alone.
    double audioSeconds = 0.0;
    int spurious = 0;
    int decoded = 0;
    const double pipelineStart = cpuSeconds();
    for (const auto& audio : backgrounds) {
      pipeline.reset();
      std::vector<UtteranceOutcome> outcomes;
      for (std::size_t pos = 0; pos < audio.size(); pos += kPiece) {
        pipeline.feed(audio.data() + pos, std::min(kPiece, audio.size() - pos), outcomes);
      }
      pipeline.flush(outcomes);
      audioSeconds += static_cast<double>(audio.size()) / kRate;
      for (const auto& o : outcomes) {
        ++decoded;
        if (o.kind == UtteranceOutcome::Kind::Recognition) ++spurious;
      }
    }
    const double pipelineCpu = cpuSeconds() - pipelineStart;
    const double endpointerStart = cpuSeconds();
    for (const auto& audio : backgrounds) {
      Endpointer endpointer(options.endpointer);
      std::vector<Endpointer::Segment> segments;
      for (std::size_t pos = 0; pos < audio.size(); pos += kPiece) {
        endpointer.feed(audio.data() + pos, std::min(kPiece, audio.size() - pos), segments);
      }
    }
    const double endpointerCpu = cpuSeconds() - endpointerStart;
    std::printf("background: audio_s=%.0f utterances_decoded=%d spurious=%d cpu_percent_of_core=%.2f "
                "endpointer_alone_percent=%.2f ratio=%.1f\n",
                audioSeconds, decoded, spurious, 100.0 * pipelineCpu / audioSeconds,
                100.0 * endpointerCpu / audioSeconds, endpointerCpu > 0 ? pipelineCpu / endpointerCpu : 0.0);

    // Voice switched off: the engine goes, and its memory with it.
    engine.reset();
    options.forgetSharedModel();
    malloc_trim(0);
    const double released = rssMiB();
    std::printf("released: after_decoding_rss_MiB=%.1f after_release_rss_MiB=%.1f given_back_MiB=%.1f "
                "left_over_baseline_MiB=%.1f\n",
                afterDecoding, released, afterDecoding - released, released - baseline);
    return 0;
  } catch (const OrvimError& e) {
    std::fprintf(stderr, "voice-desk-bench: error %d: %s\n", e.number(), e.messageText().c_str());
  } catch (const std::exception& e) {
    std::fprintf(stderr, "voice-desk-bench: %s\n", e.what());
  }
  return 1;
}
