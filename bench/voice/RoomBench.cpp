// voice-room-bench SESSIONS [options]: the program's streaming recognition
// (endpointer, decoder thread, rejection rule, grammar display texts) over
// long recordings of a room, in which commands are spoken now and then over
// a background of noise, music or other voices, and sessions of the
// background alone.
//
// SESSIONS is a tab-separated file of rows: wav, start_s, end_s, expected,
// one row per command spoken in the session (a session with no commands has
// one row with "-", "-" and nothing expected); paths are relative to it.
// Sessions are named <background>/<voice>_<rate>_<index>.wav, or
// <background>/none_<index>.wav for the background alone, and the figures
// are given per background and per voice as well as over all.
//
// Each session goes through a StreamingRecognizer as the program's
// recognition context drives it: 50 ms pieces fed from one thread, decoding
// on the recognizer's own. Recognitions are judged per command (see
// bench::judgeSession): right, wrong or missed; recognitions that belong to no
// command are spurious, and are counted per ten minutes of background alone.
//
// By default sessions are fed as fast as they are decoded, with nothing
// dropped (lossless), several at once; latency is then the stream time from
// the command's end to the sample at which its utterance was decided, plus
// the wall time of decoding it. With --realtime each piece is fed when it
// would have been captured and the recognizer drops what it falls behind on,
// as in the program; latency is the wall time from feeding the piece that
// holds the command's end to the recognition's arrival.
//
// Options:
//   --realtime          pace the stream as the microphone does (one session
//                       at a time unless --jobs is given)
//   --jobs N            sessions streamed in parallel (default 4)
//   --grammar PATH      the grammar (default: the source tree's voice/g.xml)
//   --engine NAME       pocketsphinx (default) or whisper
//   --model DIR         PocketSphinx's acoustic model folder (default: the one
//                       the program uses, Debian's en-us)
//   --whisper-model DIR Whisper's model folder (default: the hub cache's
//                       copy of the program's default model)
//   --set NAME=VALUE    an endpointer setting (as voice-bench)
//   --rule a,b,c,d,e,f,g,t  rejection weights and threshold (as voice-bench)
//   --evidence FILE     writes the evidence of each recognition that is the
//                       only one of its command, or of none (spurious), in
//                       voice-bench's format, for fitting the rejection rule
//                       (with --accept-all)
//   --split-offset X    the rule's threshold offset for pieces of long speech
//   --accept-all        no rejection
//   --verbose           every recognition and command of each session
//   --tuning            measure sessions that declare themselves a tuning
//                       set ("# split=tuning"); refused without it

#include <sys/resource.h>
#include <time.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <latch>
#include <map>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "bench/voice/BenchSupport.h"
#include "core/OrvimError.h"
#include "speech/CommandGrammar.h"
#include "speech/RecoResult.h"
#include "speech/RecognitionPipeline.h"
#include "speech/StreamingRecognizer.h"
#include "speech/WavFileSource.h"

using namespace orvim;
using orvim::bench::CommandVerdict;

namespace {

using Clock = std::chrono::steady_clock;

constexpr std::size_t kRate = AudioSource::kSampleRate;
constexpr std::size_t kPiece = kRate / 20;  // 50 ms, what the program's capture reads
constexpr double kFollowSeconds = 1.5;

struct Session {
  std::string path;  // as resolved against the manifest's folder
  std::string background;
  std::string voice;
  std::vector<bench::SpokenCommand> commands;  // none: the background alone
  bool backgroundAlone() const { return commands.empty(); }
};

// <background>/<voice>_<rate>_<index>.wav; none_<index>.wav is the
// background alone. Voice names may hold underscores, so the rate and index
// are taken off the end.
void nameParts(const std::string& path, std::string& background, std::string& voice) {
  const std::filesystem::path p(path);
  background = p.parent_path().filename().string();
  if (background.empty()) background = ".";
  std::string stem = p.stem().string();
  for (int part = 0; part < 2; ++part) {
    const auto cut = stem.rfind('_');
    if (cut == std::string::npos || cut == 0) break;
    stem.resize(cut);
    if (stem == "none") break;
  }
  voice = stem;
}

double parseSeconds(const std::string& text, const std::string& where) {
  std::size_t used = 0;
  double value = 0.0;
  try {
    value = std::stod(text, &used);
  } catch (const std::exception&) {
    used = 0;
  }
  if (used == 0 || used != text.size()) throw std::runtime_error(where + ": not a time in seconds: \"" + text + "\"");
  return value;
}

std::vector<Session> readManifest(const std::string& path) {
  std::ifstream in(path);
  if (!in) throw std::runtime_error("cannot read " + path);
  const std::string base = path.find('/') == std::string::npos ? "." : path.substr(0, path.rfind('/'));
  std::vector<Session> sessions;
  std::map<std::string, std::size_t> indexOf;
  std::string line;
  for (int number = 1; std::getline(in, line); ++number) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty() || line[0] == '#') continue;
    std::vector<std::string> cols;
    std::stringstream ss(line);
    std::string col;
    while (std::getline(ss, col, '\t')) cols.push_back(col);
    const std::string where = path + ":" + std::to_string(number);
    if (cols.size() < 3) throw std::runtime_error(where + ": needs wav, start_s, end_s and expected");
    const std::string file = cols[0][0] == '/' ? cols[0] : base + "/" + cols[0];
    auto [it, added] = indexOf.try_emplace(file, sessions.size());
    if (added) {
      Session s;
      s.path = file;
      nameParts(cols[0], s.background, s.voice);
      sessions.push_back(std::move(s));
    }
    if (cols[1] == "-" && cols[2] == "-") continue;
    bench::SpokenCommand c;
    c.start = parseSeconds(cols[1], where);
    c.end = parseSeconds(cols[2], where);
    c.expected = cols.size() > 3 ? cols[3] : "";
    if (c.end < c.start) throw std::runtime_error(where + ": the command ends before it starts");
    sessions[it->second].commands.push_back(std::move(c));
  }
  for (auto& s : sessions) {
    std::sort(s.commands.begin(), s.commands.end(),
              [](const auto& a, const auto& b) { return a.start < b.start; });
  }
  return sessions;
}

struct Options : bench::PipelineOptions {
  Options() : PipelineOptions(ORVIM_SOURCE_GRAMMAR, ORVIM_SOURCE_VOICE_DIR) {}
  std::string manifest;
  bool realtime = false;
  bool verbose = false;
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
    if (a == "--realtime") {
      o.realtime = true;
    } else if (a == "--split-offset") {
      o.rule.splitOffset = std::stod(next());
    } else if (a == "--verbose") {
      o.verbose = true;
    } else if (o.manifest.empty() && !a.empty() && a[0] != '-') {
      o.manifest = a;
    } else {
      throw std::runtime_error("unknown option " + a);
    }
  }
  if (o.manifest.empty()) throw std::runtime_error("usage: voice-room-bench SESSIONS [options]");
  if (o.jobs == 0) o.jobs = o.realtime ? 1 : 4;
  return o;
}

// One outcome as the sink received it.
struct Arrival {
  UtteranceOutcome::Kind kind = UtteranceOutcome::Kind::FalseRecognition;
  std::string text;   // Recognition: the display text; otherwise the words heard
  double start = 0.0;  // seconds into the session
  double speechEnd = 0.0;
  std::size_t decidedAtSample = 0;
  double decodeSeconds = 0.0;
  double ruleScore = 0.0;
  bool fullEvidence = false;  // every piece of the engine's evidence was gathered
  std::vector<std::pair<std::string, double>> evidence;
  Clock::time_point arrivedAt;
  std::size_t streamPosAtArrival = 0;
};

struct SessionResult {
  std::vector<Arrival> arrivals;
  std::vector<int> commandOfArrival;  // -1: spurious or not a recognition
  bench::SessionJudgement judgement;
  std::vector<double> latenciesMs;  // per recognised command
  std::vector<int> latencyCommand;  // which command each latency is of
  double audioSeconds = 0.0;
  double cpuSeconds = 0.0;  // the feeding and decoding threads of this session
  double maxLagSeconds = 0.0;
  std::size_t dropped = 0;
};

double threadCpuSeconds() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

double processCpuSeconds() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  auto seconds = [](const timeval& t) { return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) * 1e-6; };
  return seconds(u.ru_utime) + seconds(u.ru_stime);
}

// A field of /proc/self/status in MB (VmHWM, VmRSS).
double statusMegabytes(const std::string& field) {
  std::ifstream in("/proc/self/status");
  std::string line;
  while (std::getline(in, line)) {
    if (line.rfind(field + ":", 0) == 0) {
      std::stringstream ss(line.substr(field.size() + 1));
      double kb = 0.0;
      ss >> kb;
      return kb / 1024.0;
    }
  }
  return 0.0;
}

SessionResult runSession(RecognitionPipeline& pipeline, const Session& session, bool realtime) {
  SessionResult r;
  const std::vector<std::int16_t> audio = WavFileSource::readAll(session.path);
  r.audioSeconds = static_cast<double>(audio.size()) / kRate;
  const double feedCpuStart = threadCpuSeconds();

  std::mutex arrivalsMutex;
  double decoderCpu = 0.0;  // the decoding thread's own clock, read at each outcome
  StreamingRecognizer* recognizer = nullptr;
  pipeline.reset();
  StreamingSettings settings;
  settings.lossless = !realtime;
  StreamingRecognizer streaming(
      pipeline,
      [&](const UtteranceOutcome& o) {
        Arrival a;
        a.arrivedAt = Clock::now();
        a.streamPosAtArrival = recognizer->streamPosition();
        a.kind = o.kind;
        if (o.kind == UtteranceOutcome::Kind::Recognition) {
          a.text = bench::joinPhrases(phraseTexts(o));
        } else {
          for (const auto& w : o.heard.words) a.text += (a.text.empty() ? "" : " ") + w;
        }
        a.start = static_cast<double>(o.startSample) / kRate;
        a.speechEnd = static_cast<double>(o.speechEndSample) / kRate;
        a.decidedAtSample = o.decidedAtSample;
        a.decodeSeconds = o.decodeTime.count();
        a.ruleScore = o.heard.score;
        a.fullEvidence = o.heard.evidenceComplete;
        a.evidence = o.heard.evidence;
        const double cpu = threadCpuSeconds();
        std::lock_guard lock(arrivalsMutex);
        decoderCpu = cpu;
        r.arrivals.push_back(std::move(a));
      },
      settings);
  recognizer = &streaming;

  // When each piece was handed over (realtime: when it was captured).
  std::vector<Clock::time_point> fedAt;
  fedAt.reserve(audio.size() / kPiece + 1);
  const auto started = Clock::now();
  for (std::size_t pos = 0; pos < audio.size(); pos += kPiece) {
    const std::size_t n = std::min(kPiece, audio.size() - pos);
    if (realtime) {
      std::this_thread::sleep_until(started + std::chrono::microseconds((pos + n) * 1000000 / kRate));
    }
    fedAt.push_back(Clock::now());
    streaming.feed(audio.data() + pos, n);
  }
  streaming.finish();
  r.dropped = streaming.droppedUtterances();

  std::vector<bench::HeardPhrase> heard;
  std::vector<std::size_t> arrivalOfHeard;
  {
    std::lock_guard lock(arrivalsMutex);
    r.cpuSeconds = threadCpuSeconds() - feedCpuStart + decoderCpu;
    for (std::size_t i = 0; i < r.arrivals.size(); ++i) {
      const Arrival& a = r.arrivals[i];
      const double lag = static_cast<double>(a.streamPosAtArrival) - static_cast<double>(a.decidedAtSample);
      r.maxLagSeconds = std::max(r.maxLagSeconds, lag / kRate);
      if (a.kind != UtteranceOutcome::Kind::Recognition) continue;
      heard.push_back({a.start, a.speechEnd, a.text});
      arrivalOfHeard.push_back(i);
    }
  }
  r.judgement = bench::judgeSession(session.commands, heard, kFollowSeconds);
  r.commandOfArrival.assign(r.arrivals.size(), -1);
  std::vector<int> lastArrivalOf(session.commands.size(), -1);
  for (std::size_t h = 0; h < heard.size(); ++h) {
    const int c = r.judgement.commandOf[h];
    r.commandOfArrival[arrivalOfHeard[h]] = c;
    if (c >= 0) lastArrivalOf[static_cast<std::size_t>(c)] = static_cast<int>(arrivalOfHeard[h]);
  }
  // A command has been acted on when the last of its recognitions arrives.
  for (std::size_t c = 0; c < session.commands.size(); ++c) {
    if (lastArrivalOf[c] < 0 || fedAt.empty()) continue;
    const Arrival& a = r.arrivals[static_cast<std::size_t>(lastArrivalOf[c])];
    const double endSample = session.commands[c].end * kRate;
    double ms = 0.0;
    if (realtime) {
      const auto piece = std::min(static_cast<std::size_t>(std::max(0.0, endSample)) / kPiece, fedAt.size() - 1);
      ms = std::chrono::duration<double, std::milli>(a.arrivedAt - fedAt[piece]).count();
    } else {
      ms = 1000.0 * ((static_cast<double>(a.decidedAtSample) - endSample) / kRate + a.decodeSeconds);
    }
    r.latenciesMs.push_back(ms);
    r.latencyCommand.push_back(static_cast<int>(c));
  }
  return r;
}

// Figures over a set of sessions.
struct Tally {
  int commands = 0;
  int right = 0;
  int wrong = 0;
  int missed = 0;
  int spuriousAlone = 0;     // in sessions of the background alone
  int spuriousCommands = 0;  // in sessions with commands
  double aloneSeconds = 0.0;
  double commandSeconds = 0.0;
  double cpuSeconds = 0.0;
  std::vector<double> latenciesMs;

  void add(const Session& s, const SessionResult& r) {
    for (const auto v : r.judgement.verdicts) {
      ++commands;
      if (v == CommandVerdict::Right) ++right;
      else if (v == CommandVerdict::Wrong) ++wrong;
      else ++missed;
    }
    if (s.backgroundAlone()) {
      spuriousAlone += r.judgement.spurious;
      aloneSeconds += r.audioSeconds;
    } else {
      spuriousCommands += r.judgement.spurious;
      commandSeconds += r.audioSeconds;
    }
    cpuSeconds += r.cpuSeconds;
    latenciesMs.insert(latenciesMs.end(), r.latenciesMs.begin(), r.latenciesMs.end());
  }
  double pct(int n) const { return commands == 0 ? 0.0 : 100.0 * n / commands; }
  double audioSeconds() const { return aloneSeconds + commandSeconds; }
  std::string spuriousPer10Min() const {
    if (aloneSeconds <= 0.0) return "-";
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.2f", spuriousAlone / (aloneSeconds / 60.0) * 10.0);
    return buf;
  }
  // The fields of the last line; cpu as given (the whole process there, the
  // sessions' own threads for a group).
  std::string figures(double cpuPerAudio) const {
    char buf[256];
    std::snprintf(buf, sizeof buf,
                  "right=%.1f%% wrong=%.1f%% missed=%.1f%% spurious_per_10min=%s cpu_per_audio_s=%.3f "
                  "latency_p95_ms=%.0f n=%d",
                  pct(right), pct(wrong), pct(missed), spuriousPer10Min().c_str(), cpuPerAudio,
                  bench::percentile(latenciesMs, 0.95), commands);
    return buf;
  }
  std::string groupLine() const {
    char extra[160];
    std::snprintf(extra, sizeof extra, " spurious_in_command_sessions=%d audio_min=%.1f", spuriousCommands,
                  audioSeconds() / 60.0);
    return figures(audioSeconds() > 0 ? cpuSeconds / audioSeconds() : 0.0) + extra;
  }
};

const char* verdictName(CommandVerdict v) {
  switch (v) {
    case CommandVerdict::Right: return "right";
    case CommandVerdict::Wrong: return "WRONG";
    case CommandVerdict::Missed: return "missed";
  }
  return "";
}

// One line per recognition with full evidence: 1 when it alone stands for
// its command and runs what the command should, 0 when it runs something
// else or belongs to no command. Recognitions that share a command with
// others (long speech in pieces) are left out: no piece alone is right.
void writeEvidence(std::ostream& out, const Session& s, const SessionResult& r) {
  std::vector<int> count(s.commands.size(), 0);
  for (int c : r.commandOfArrival) {
    if (c >= 0) ++count[static_cast<std::size_t>(c)];
  }
  for (std::size_t i = 0; i < r.arrivals.size(); ++i) {
    const Arrival& a = r.arrivals[i];
    if (a.kind != UtteranceOutcome::Kind::Recognition || !a.fullEvidence) continue;
    const int c = r.commandOfArrival[i];
    if (c >= 0 && count[static_cast<std::size_t>(c)] != 1) continue;
    const bool good = c >= 0 && bench::actionsOf(bench::splitPhrases(a.text)) ==
                                    bench::actionsOf(bench::splitPhrases(s.commands[static_cast<std::size_t>(c)].expected));
    out << (good ? 1 : 0);
    for (const auto& [name, value] : a.evidence) out << '\t' << value;
    out << '\t' << s.background << '/' << s.voice << '\t' << s.path << '\t' << a.text << '\n';
  }
}

void printSession(const Session& s, const SessionResult& r, bool verbose, bool realtime) {
  int right = 0, wrong = 0, missed = 0;
  for (const auto v : r.judgement.verdicts) {
    right += v == CommandVerdict::Right;
    wrong += v == CommandVerdict::Wrong;
    missed += v == CommandVerdict::Missed;
  }
  std::printf("%s\t%s\t%s\tcommands=%zu right=%d wrong=%d missed=%d spurious=%d audio_s=%.1f", s.path.c_str(),
              s.background.c_str(), s.voice.c_str(), s.commands.size(), right, wrong, missed, r.judgement.spurious,
              r.audioSeconds);
  if (realtime) std::printf(" max_lag_ms=%.0f dropped=%zu", 1000.0 * r.maxLagSeconds, r.dropped);
  std::printf("\n");
  if (!verbose) return;
  for (std::size_t i = 0; i < r.arrivals.size(); ++i) {
    const Arrival& a = r.arrivals[i];
    const bool recognition = a.kind == UtteranceOutcome::Kind::Recognition;
    std::string whose = "";
    if (recognition) {
      const int c = r.commandOfArrival[i];
      whose = c < 0 ? " -> SPURIOUS" : " -> command " + std::to_string(c + 1);
    }
    std::printf("    %s %.2f-%.2fs score=%.2f \"%s\"%s\n", recognition ? "rec  " : "false", a.start, a.speechEnd,
                a.ruleScore, a.text.c_str(), whose.c_str());
  }
  for (std::size_t c = 0; c < s.commands.size(); ++c) {
    const auto& cmd = s.commands[c];
    std::string got;
    for (std::size_t i = 0; i < r.arrivals.size(); ++i) {
      if (r.commandOfArrival[i] == static_cast<int>(c)) got += (got.empty() ? "" : " | ") + r.arrivals[i].text;
    }
    std::string latency;
    for (std::size_t k = 0; k < r.latencyCommand.size(); ++k) {
      if (r.latencyCommand[k] == static_cast<int>(c)) latency = " latency_ms=" + std::to_string(std::lround(r.latenciesMs[k]));
    }
    std::printf("    command %zu %.2f-%.2fs %s expected=\"%s\" got=\"%s\"%s\n", c + 1, cmd.start, cmd.end,
                verdictName(r.judgement.verdicts[c]), cmd.expected.c_str(), got.c_str(), latency.c_str());
  }
}

}  // namespace

int main(int argc, char** argv) {
  try {
    const Options options = parseOptions(argc, argv);
    if (bench::checkCorpusUse(options.manifest, options.tuning)) {
      std::printf("TUNING SET: these voices are tuned on; the figures below are not for reporting\n");
    }
    const std::vector<Session> sessions = readManifest(options.manifest);
    // A missing file is reported before minutes of decoding, not after.
    for (const auto& s : sessions) {
      if (!std::ifstream(s.path, std::ios::binary)) throw std::runtime_error("cannot read " + s.path);
    }
    std::fprintf(stderr, "voice-room-bench: %s, %zu sessions, %d jobs%s\n", options.engineDescription().c_str(),
                 sessions.size(), options.jobs, options.realtime ? ", real time" : "");
    auto grammar = std::make_shared<const CommandGrammar>(
        CommandGrammar::loadFromFile(options.grammar, options.model.dictionaryPath));

    const auto jobs = static_cast<std::size_t>(options.jobs);
    std::vector<SessionResult> results(sessions.size());
    std::atomic<std::size_t> nextSession{0};
    std::atomic<bool> failed{false};
    std::mutex errorMutex;
    std::mutex setUpMutex;
    std::string firstError;
    auto fail = [&](const std::string& message) {
      std::lock_guard lock(errorMutex);
      if (firstError.empty()) firstError = message;
      failed = true;
    };
    // The process's CPU and memory are measured from when every engine has
    // loaded: workers wait at `go` until the main thread has read them.
    std::latch loaded(static_cast<std::ptrdiff_t>(jobs));
    std::latch go(1);
    std::vector<std::thread> workers;
    for (std::size_t j = 0; j < jobs; ++j) {
      workers.emplace_back([&] {
        try {
          std::unique_ptr<SpeechEngine> engine;
          try {
            // The decoder library's set-up (its grammar compiler in
            // particular) is not safe to run on several threads at once;
            // decoding is.
            std::lock_guard setUp(setUpMutex);
            engine = options.makeEngine();
            engine->setGrammar(*grammar);
          } catch (...) {
            loaded.count_down();
            throw;
          }
          loaded.count_down();
          go.wait();
          RecognitionPipeline pipeline(*engine, grammar, options.endpointer);
          for (std::size_t i = nextSession++; i < sessions.size() && !failed; i = nextSession++) {
            results[i] = runSession(pipeline, sessions[i], options.realtime);
          }
        } catch (const OrvimError& e) {
          fail("error " + std::to_string(e.number()) + ": " + e.messageText());
        } catch (const std::exception& e) {
          fail(e.what());
        }
      });
    }
    loaded.wait();
    const double rssAfterLoad = statusMegabytes("VmRSS");
    const double cpuStart = processCpuSeconds();
    go.count_down();
    for (auto& w : workers) w.join();
    const double cpuSeconds = processCpuSeconds() - cpuStart;
    if (!firstError.empty()) throw std::runtime_error(firstError);

    Tally all;
    std::map<std::string, Tally> byBackground;
    std::map<std::string, Tally> byVoice;
    double maxLag = 0.0;
    std::size_t dropped = 0;
    std::ofstream evidence;
    if (!options.evidencePath.empty()) evidence.open(options.evidencePath);
    for (std::size_t i = 0; i < sessions.size(); ++i) {
      printSession(sessions[i], results[i], options.verbose, options.realtime);
      if (evidence.is_open()) writeEvidence(evidence, sessions[i], results[i]);
      all.add(sessions[i], results[i]);
      byBackground[sessions[i].background].add(sessions[i], results[i]);
      byVoice[sessions[i].voice].add(sessions[i], results[i]);
      maxLag = std::max(maxLag, results[i].maxLagSeconds);
      dropped += results[i].dropped;
    }
    // Group CPU is that of the sessions' own feeding and decoding threads;
    // the last line's is the whole process's.
    std::printf("\nper background:\n");
    for (const auto& [name, t] : byBackground) std::printf("  %-24s %s\n", name.c_str(), t.groupLine().c_str());
    std::printf("per voice:\n");
    for (const auto& [name, t] : byVoice) std::printf("  %-24s %s\n", name.c_str(), t.groupLine().c_str());
    std::printf("\nmemory: peak_VmHWM_MB=%.1f VmRSS_after_load_MB=%.1f\n", statusMegabytes("VmHWM"), rssAfterLoad);
    if (options.realtime) {
      std::printf("realtime: max_lag_ms=%.0f dropped_utterances=%zu\n", 1000.0 * maxLag, dropped);
    }
    std::printf("spurious in command sessions: %d in %.1f min (%.2f per 10 min)\n", all.spuriousCommands,
                all.commandSeconds / 60.0,
                all.commandSeconds > 0 ? all.spuriousCommands / (all.commandSeconds / 60.0) * 10.0 : 0.0);
    const double audioSeconds = all.audioSeconds();
    std::string last = all.figures(audioSeconds > 0 ? cpuSeconds / audioSeconds : 0.0);
    // The last line always carries a number, even with no background alone
    // to count on.
    const std::string noAlone = "spurious_per_10min=-";
    if (const auto at = last.find(noAlone); at != std::string::npos) {
      std::fprintf(stderr, "voice-room-bench: no session of the background alone; spurious_per_10min is 0\n");
      last.replace(at, noAlone.size(), "spurious_per_10min=0.00");
    }
    std::printf("%s\n", last.c_str());
    return 0;
  } catch (const OrvimError& e) {
    std::fprintf(stderr, "voice-room-bench: error %d: %s\n", e.number(), e.messageText().c_str());
  } catch (const std::exception& e) {
    std::fprintf(stderr, "voice-room-bench: %s\n", e.what());
  }
  return 1;
}
