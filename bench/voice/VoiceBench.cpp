// voice-bench MANIFEST [options]: runs the program's recognition pipeline
// (endpointer, decoder, rejection rule, grammar display texts) over every clip
// of a corpus and judges what the phrase interpreter would run.
//
// A clip is right when the phrases recognised in it run the same keypad
// commands or window action as its expected text; wrong when they run
// something else; a false accept when nothing was expected and they run
// anything. Clips are fed in 20 ms pieces as from the microphone, preceded
// by one second of the clip's own leading background and followed by one of
// its trailing background, and decoded faster than
// real time; latency is the stream time from the last loud frame to the end
// of the piece in which the endpointer closed the utterance, plus the wall
// time of decoding it: when the live program would emit Recognition.
//
// Options:
//   --grammar PATH      the grammar (default: the source tree's voice/g.xml)
//   --engine NAME       pocketsphinx (default) or whisper
//   --model DIR         PocketSphinx's acoustic model folder (default: the one
//                       the program uses, Debian's en-us)
//   --whisper-model DIR Whisper's model folder (default: the hub cache's
//                       copy of the program's default model)
//   --jobs N            clips decoded in parallel (default 4)
//   --accept-all        no rejection (to collect evidence for fitting)
//   --rule a,b,c,d,e,f,g,t  rejection weights: intercept, score per frame,
//                       worst word, energy range, agreement, free-word
//                       distance, n-best gap; threshold
//   --set NAME=VALUE    an endpointer setting, by its name in
//                       EndpointerSettings (onsetDb, hangoverFrames, ...)
//   --ps -NAME=VALUE    a PocketSphinx decoder option over the program's defaults
//   --whole             decode each clip whole, without the endpointer
//   --denoise           noise suppression before decoding (for a model adapted
//                       with tools/adapt-speech-model --denoiser)
//   --evidence FILE     writes the evidence of every decoded utterance
//   --tuning            measure a corpus that declares itself a tuning set
//                       ("# split=tuning"); refused without it

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <map>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "core/OrvimError.h"
#include "speech/CommandGrammar.h"
#include "speech/RecoResult.h"
#include "speech/RecognitionPipeline.h"
#include "speech/WavFileSource.h"
#include "voice/PhraseInterpreter.h"
#include "bench/voice/BenchSupport.h"

using namespace orvim;
using orvim::bench::actionsOf;
using orvim::bench::joinPhrases;
using orvim::bench::splitPhrases;
using orvim::bench::percentile;

namespace {

constexpr std::size_t kPiece = 320;  // 20 ms, as the WAV source hands them out

struct Clip {
  std::string file;
  std::string expected;
  std::string group;  // voice/condition
};

enum class Verdict { Right, Wrong, Rejected, FalseAccept, Quiet };

struct ClipResult {
  std::vector<std::string> phrases;
  Verdict verdict = Verdict::Quiet;
  std::vector<double> latenciesMs;
  double processSeconds = 0.0;
  double audioSeconds = 0.0;
  std::vector<std::string> evidenceLines;
  std::string segmentsText;  // what each utterance of the clip gave
};

const char* verdictName(Verdict v) {
  switch (v) {
    case Verdict::Right: return "right";
    case Verdict::Wrong: return "WRONG";
    case Verdict::Rejected: return "rejected";
    case Verdict::FalseAccept: return "FALSE-ACCEPT";
    case Verdict::Quiet: return "quiet";
  }
  return "";
}

std::vector<Clip> readManifest(const std::string& path) {
  std::ifstream in(path);
  if (!in) throw std::runtime_error("cannot read " + path);
  const std::string base = path.find('/') == std::string::npos ? "." : path.substr(0, path.rfind('/'));
  std::vector<Clip> clips;
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    std::vector<std::string> cols;
    std::stringstream ss(line);
    std::string col;
    while (std::getline(ss, col, '\t')) cols.push_back(col);
    if (cols.empty()) continue;
    Clip c;
    c.file = cols[0][0] == '/' ? cols[0] : base + "/" + cols[0];
    c.expected = cols.size() > 1 ? cols[1] : "";
    c.group = cols.size() > 2 ? cols[2] : "all/all";
    clips.push_back(c);
  }
  return clips;
}

struct Options : bench::PipelineOptions {
  Options() : PipelineOptions(ORVIM_SOURCE_GRAMMAR, ORVIM_SOURCE_VOICE_DIR) {}
  std::string manifest;
  std::vector<std::string> decoderOptions;
  bool wholeClip = false;
  bool suppressNoise = false;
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
    if (a == "--denoise") {
      o.suppressNoise = true;
    } else if (a == "--whole") {
      o.wholeClip = true;
    } else if (a == "--ps") {
      const std::string kv = next();
      const auto eq = kv.find('=');
      o.decoderOptions.push_back(kv.substr(0, eq));
      o.decoderOptions.push_back(kv.substr(eq + 1));
    } else if (o.manifest.empty() && a[0] != '-') {
      o.manifest = a;
    } else {
      throw std::runtime_error("unknown option " + a);
    }
  }
  if (o.manifest.empty()) throw std::runtime_error("usage: voice-bench MANIFEST [options]");
  if (o.jobs == 0) o.jobs = 4;
  return o;
}

ClipResult runClip(RecognitionPipeline& pipeline, const Clip& clip, bool wholeClip) {
  ClipResult r;
  std::vector<std::int16_t> audio = WavFileSource::readAll(clip.file);
  r.audioSeconds = static_cast<double>(audio.size()) / AudioSource::kSampleRate;
  // The room goes on after the clip: its last quarter second, repeated.
  const std::size_t spoken = audio.size();
  const std::size_t tail = std::min<std::size_t>(spoken, AudioSource::kSampleRate / 4);
  while (audio.size() < spoken + AudioSource::kSampleRate && tail > 0) {
    audio.insert(audio.end(), audio.begin() + static_cast<std::ptrdiff_t>(spoken - tail),
                 audio.begin() + static_cast<std::ptrdiff_t>(spoken));
  }
  // And was there before it (the live stream is continuous, so the noise
  // suppressor has learnt the room before anyone speaks): the clip's first
  // quarter second, repeated for a second before it.
  const std::size_t head = std::min<std::size_t>(spoken, AudioSource::kSampleRate / 4);
  std::vector<std::int16_t> room;
  while (room.size() < AudioSource::kSampleRate && head > 0) {
    room.insert(room.end(), audio.begin(), audio.begin() + static_cast<std::ptrdiff_t>(head));
  }
  pipeline.reset();
  std::vector<UtteranceOutcome> outcomes;
  if (wholeClip) {
    Endpointer::Segment segment;
    segment.samples.assign(audio.begin(), audio.begin() + static_cast<std::ptrdiff_t>(spoken));
    segment.speechEndSample = segment.decidedAtSample = spoken;
    outcomes.push_back(pipeline.decodeSegment(segment));
    audio.clear();
  } else {
    audio.insert(audio.begin(), room.begin(), room.end());
  }
  const auto started = std::chrono::steady_clock::now();
  for (std::size_t pos = 0; pos < audio.size(); pos += kPiece) {
    const std::size_t n = std::min(kPiece, audio.size() - pos);
    const std::size_t before = outcomes.size();
    pipeline.feed(audio.data() + pos, n, outcomes);
    for (std::size_t k = before; k < outcomes.size(); ++k) {
      const UtteranceOutcome& o = outcomes[k];
      if (o.kind != UtteranceOutcome::Kind::Recognition) continue;
      const double waitSeconds = static_cast<double>(pos + n - o.speechEndSample) / AudioSource::kSampleRate;
      r.latenciesMs.push_back(1000.0 * (waitSeconds + o.decodeTime.count()));
    }
  }
  pipeline.flush(outcomes);
  r.processSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();

  const auto expectedActions = actionsOf(splitPhrases(clip.expected));
  for (const auto& o : outcomes) {
    for (auto& text : phraseTexts(o)) r.phrases.push_back(std::move(text));
    if (!o.heard.words.empty()) {
      std::string heard;
      for (const auto& w : o.heard.words) heard += (heard.empty() ? "" : " ") + w;
      std::vector<std::string> heardPhrases;
      if (const auto phrases = pipeline.grammar().phrasesFor(o.heard.words)) {
        for (const auto& p : *phrases) heardPhrases.push_back(RecoPhraseInfo(p).GetText(0, -1, true));
      } else {
        heardPhrases.push_back(heard);
      }
      const std::string heardText = joinPhrases(heardPhrases);
      const bool good = !clip.expected.empty() && actionsOf(heardPhrases) == expectedActions;
      std::ostringstream line;
      line << (good ? 1 : 0);
      for (const auto& [name, value] : o.heard.evidence) line << '\t' << value;
      line << '\t' << clip.group << '\t' << clip.file << '\t' << heardText;
      r.evidenceLines.push_back(line.str());
    }
    char seg[96];
    std::snprintf(seg, sizeof seg, " [%.2f-%.2fs %s %.2f]", static_cast<double>(o.startSample) / 16000.0,
                  static_cast<double>(o.speechEndSample) / 16000.0,
                  o.kind == UtteranceOutcome::Kind::Recognition ? "rec" : "false", o.heard.score);
    std::string heardAll;
    for (const auto& w : o.heard.words) heardAll += (heardAll.empty() ? "" : " ") + w;
    r.segmentsText += seg + std::string(" ") + heardAll;
  }
  const auto got = actionsOf(r.phrases);
  if (clip.expected.empty()) {
    r.verdict = got.empty() ? Verdict::Quiet : Verdict::FalseAccept;
  } else if (got.empty()) {
    r.verdict = Verdict::Rejected;
  } else {
    r.verdict = got == expectedActions ? Verdict::Right : Verdict::Wrong;
  }
  return r;
}

struct Tally {
  int expected = 0;
  int right = 0;
  int wrong = 0;
  int empty = 0;
  int falseAccepts = 0;
  void add(Verdict v) {
    switch (v) {
      case Verdict::Right: ++expected; ++right; break;
      case Verdict::Wrong: ++expected; ++wrong; break;
      case Verdict::Rejected: ++expected; break;
      case Verdict::FalseAccept: ++empty; ++falseAccepts; break;
      case Verdict::Quiet: ++empty; break;
    }
  }
  static double pct(int a, int b) { return b == 0 ? 0.0 : 100.0 * a / b; }
  std::string summary() const {
    char buf[160];
    std::snprintf(buf, sizeof buf, "accuracy=%.1f%% wrong=%.1f%% false_accepts=%.1f%% (n=%d, empty=%d)",
                  pct(right, expected), pct(wrong, expected), pct(falseAccepts, empty), expected, empty);
    return buf;
  }
};

}  // namespace

int main(int argc, char** argv) {
  try {
    const Options options = parseOptions(argc, argv);
    if (bench::checkCorpusUse(options.manifest, options.tuning)) {
      std::printf("TUNING SET: these voices are tuned on; the figures below are not for reporting\n");
    }
    const std::vector<Clip> clips = readManifest(options.manifest);
    std::fprintf(stderr, "voice-bench: %s\n", options.engineDescription().c_str());
    auto grammar = std::make_shared<const CommandGrammar>(
        CommandGrammar::loadFromFile(options.grammar, options.model.dictionaryPath));

    std::vector<ClipResult> results(clips.size());
    std::atomic<std::size_t> nextClip{0};
    std::mutex errorMutex;
    std::mutex setUpMutex;
    std::string firstError;
    std::vector<std::thread> workers;
    for (int j = 0; j < options.jobs; ++j) {
      workers.emplace_back([&] {
        try {
          // The decoder library's set-up (its grammar compiler in particular)
          // is not safe to run on several threads at once; decoding is.
          std::unique_lock setUp(setUpMutex);
          const std::unique_ptr<SpeechEngine> engine = options.makeEngine(options.decoderOptions);
          engine->setGrammar(*grammar);
          setUp.unlock();
          RecognitionPipeline pipeline(*engine, grammar, options.endpointer, options.suppressNoise);
          for (std::size_t i = nextClip++; i < clips.size(); i = nextClip++) {
            results[i] = runClip(pipeline, clips[i], options.wholeClip);
          }
        } catch (const std::exception& e) {
          std::lock_guard lock(errorMutex);
          if (firstError.empty()) firstError = e.what();
        }
      });
    }
    for (auto& w : workers) w.join();
    if (!firstError.empty()) throw std::runtime_error(firstError);

    Tally all;
    std::map<std::string, Tally> byVoice;
    std::map<std::string, Tally> byCondition;
    std::vector<double> latencies;
    double processSeconds = 0.0;
    double audioSeconds = 0.0;
    std::ofstream evidence;
    if (!options.evidencePath.empty()) evidence.open(options.evidencePath);
    for (std::size_t i = 0; i < clips.size(); ++i) {
      const Clip& c = clips[i];
      const ClipResult& r = results[i];
      std::string got;
      for (const auto& p : r.phrases) got += (got.empty() ? "" : " | ") + p;
      std::printf("%s\t%s\t%s\texpected=\"%s\"\tgot=\"%s\"\t%s\n", verdictName(r.verdict), c.group.c_str(),
                  c.file.c_str(), c.expected.c_str(), got.c_str(), r.segmentsText.c_str());
      all.add(r.verdict);
      const auto slash = c.group.find('/');
      byVoice[c.group.substr(0, slash)].add(r.verdict);
      byCondition[slash == std::string::npos ? "all" : c.group.substr(slash + 1)].add(r.verdict);
      latencies.insert(latencies.end(), r.latenciesMs.begin(), r.latenciesMs.end());
      processSeconds += r.processSeconds;
      audioSeconds += r.audioSeconds;
      for (const auto& line : r.evidenceLines) evidence << line << '\n';
    }
    std::printf("\nper voice:\n");
    for (const auto& [voice, t] : byVoice) std::printf("  %-26s %s\n", voice.c_str(), t.summary().c_str());
    std::printf("per condition:\n");
    for (const auto& [cond, t] : byCondition) std::printf("  %-26s %s\n", cond.c_str(), t.summary().c_str());
    std::printf("\naccuracy=%.1f%% wrong=%.1f%% false_accepts=%.1f%% rtf=%.3f latency_p50_ms=%.0f "
                "latency_p95_ms=%.0f n=%zu\n",
                Tally::pct(all.right, all.expected), Tally::pct(all.wrong, all.expected),
                Tally::pct(all.falseAccepts, all.empty), audioSeconds > 0 ? processSeconds / audioSeconds : 0.0,
                percentile(latencies, 0.5), percentile(latencies, 0.95), clips.size());
    return 0;
  } catch (const OrvimError& e) {
    std::fprintf(stderr, "voice-bench: error %d: %s\n", e.number(), e.messageText().c_str());
  } catch (const std::exception& e) {
    std::fprintf(stderr, "voice-bench: %s\n", e.what());
  }
  return 1;
}
