#pragma once
// What the voice benchmarks share: judging recognised phrases by what the
// phrase interpreter would run, the rejection-rule and endpointer options,
// and the percentile of a list of figures.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <sstream>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "speech/Endpointer.h"
#include "speech/SpeechEngine.h"
#include "speech/pocketsphinx/PocketSphinxEngine.h"
#include "speech/whisper/ModelCache.h"
#include "speech/whisper/WhisperEngine.h"
#include "voice/EngineChoice.h"
#include "speech/pocketsphinx/RejectionRule.h"
#include "voice/PhraseInterpreter.h"

namespace orvim::bench {

// The actions of a run of phrases, as the take check judges them too.
using ::orvim::actionsOf;

// The phrases of an expected text, separated by "|": one utterance said as
// several phrases ("two|to the power of|three equals").
inline std::vector<std::string> splitPhrases(const std::string& text) {
  std::vector<std::string> phrases;
  std::size_t start = 0;
  for (std::size_t bar; (bar = text.find('|', start)) != std::string::npos; start = bar + 1) {
    phrases.push_back(text.substr(start, bar - start));
  }
  phrases.push_back(text.substr(start));
  return phrases;
}

inline std::string joinPhrases(const std::vector<std::string>& phrases) {
  std::string text;
  for (const auto& p : phrases) text += (text.empty() ? "" : "|") + p;
  return text;
}

// Interpolated between the two nearest ranks; 0 for no figures.
inline double percentile(std::vector<double> v, double q) {
  if (v.empty()) return 0.0;
  std::sort(v.begin(), v.end());
  const double pos = q * static_cast<double>(v.size() - 1);
  const auto lo = static_cast<std::size_t>(std::floor(pos));
  const auto hi = static_cast<std::size_t>(std::ceil(pos));
  return v[lo] + (v[hi] - v[lo]) * (pos - static_cast<double>(lo));
}

// --rule a,b,c,d,e,f,g,t: the rejection weights and threshold.
inline RejectionRule parseRule(const std::string& text) {
  std::vector<double> v;
  std::stringstream ss(text);
  std::string part;
  while (std::getline(ss, part, ',')) v.push_back(std::stod(part));
  if (v.size() != 8) throw std::runtime_error("--rule needs eight numbers");
  // The weights and threshold given; the offsets and strict phrases as the
  // program has them.
  RejectionRule rule = RejectionRule::fitted();
  rule.intercept = v[0];
  rule.scorePerFrame = v[1];
  rule.worstWord = v[2];
  rule.energyRange = v[3];
  rule.agreement = v[4];
  rule.freeWordDistance = v[5];
  rule.nbestGap = v[6];
  rule.threshold = v[7];
  return rule;
}

// --set NAME=VALUE: one endpointer setting.
inline void setEndpointer(EndpointerSettings& e, const std::string& nameValue) {
  const auto eq = nameValue.find('=');
  if (eq == std::string::npos) throw std::runtime_error("--set needs NAME=VALUE, not " + nameValue);
  const std::string key = nameValue.substr(0, eq);
  const double value = std::stod(nameValue.substr(eq + 1));
  struct Real {
    const char* name;
    double EndpointerSettings::*field;
  };
  struct Count {
    const char* name;
    int EndpointerSettings::*field;
  };
  static constexpr Real reals[] = {
      {"onsetDb", &EndpointerSettings::onsetDb},
      {"holdDb", &EndpointerSettings::holdDb},
      {"onsetOverSpreadDb", &EndpointerSettings::onsetOverSpreadDb},
      {"holdOverSpreadDb", &EndpointerSettings::holdOverSpreadDb},
      {"onsetOverLevelDb", &EndpointerSettings::onsetOverLevelDb},
      {"holdOverLevelDb", &EndpointerSettings::holdOverLevelDb},
      {"minimumDb", &EndpointerSettings::minimumDb},
      {"edgeAttenuationDb", &EndpointerSettings::edgeAttenuationDb},
      {"edgeFluctuationDb", &EndpointerSettings::edgeFluctuationDb},
      {"spreadPercentile", &EndpointerSettings::spreadPercentile},
      {"levelPercentile", &EndpointerSettings::levelPercentile},
      {"highPassHz", &EndpointerSettings::highPassHz},
  };
  static constexpr Count counts[] = {
      {"onsetFrames", &EndpointerSettings::onsetFrames},
      {"hangoverFrames", &EndpointerSettings::hangoverFrames},
      {"voicedRunFrames", &EndpointerSettings::voicedRunFrames},
      {"leadInFrames", &EndpointerSettings::leadInFrames},
      {"minimumSpeechFrames", &EndpointerSettings::minimumSpeechFrames},
      {"maximumFrames", &EndpointerSettings::maximumFrames},
      {"splitSearchFrames", &EndpointerSettings::splitSearchFrames},
      {"floorWindowFrames", &EndpointerSettings::floorWindowFrames},
      {"spreadWindowFrames", &EndpointerSettings::spreadWindowFrames},
      {"levelWindowFrames", &EndpointerSettings::levelWindowFrames},
      {"levelSpeechEvery", &EndpointerSettings::levelSpeechEvery},
  };
  for (const Real& r : reals) {
    if (key == r.name) {
      e.*r.field = value;
      return;
    }
  }
  for (const Count& c : counts) {
    if (key == c.name) {
      e.*c.field = static_cast<int>(value);
      return;
    }
  }
  throw std::runtime_error("unknown setting " + key);
}

// The options both voice benchmarks take: what is decoded with, how the
// stream is cut and judged, and how many at once.
struct PipelineOptions {
  // The defaults: the grammar file, and the model folder as the program
  // ships it (else Debian's model).
  PipelineOptions(std::string grammarPath, const std::string& voiceDir)
      : grammar(std::move(grammarPath)), model(SpeechModelPaths::forProgram(voiceDir)) {}

  std::string grammar;
  std::string engine = "pocketsphinx";
  SpeechModelPaths model;
  // Whisper's model folder; empty: the program's default model from the
  // hub's cache.
  std::string whisperModel;
  bool acceptAll = false;
  int jobs = 0;  // 0: not given
  RejectionRule rule = RejectionRule::fitted();
  EndpointerSettings endpointer;
  std::string evidencePath;
  bool tuning = false;  // --tuning: a corpus of tuning voices may be measured

  // Takes option a (its value from next()) if it is one of these; false
  // for any other.
  template <typename Next>
  bool take(const std::string& a, Next next) {
    if (a == "--grammar") {
      grammar = next();
    } else if (a == "--engine") {
      engine = next();
      if (engine != "pocketsphinx" && engine != "whisper") {
        throw std::runtime_error("unknown engine " + engine + " (whisper or pocketsphinx)");
      }
    } else if (a == "--whisper-model") {
      whisperModel = next();
    } else if (a == "--model") {
      model.acousticModelDir = next();
    } else if (a == "--jobs") {
      jobs = std::max(1, std::stoi(next()));
    } else if (a == "--accept-all") {
      rule = RejectionRule::acceptAll();
      acceptAll = true;
    } else if (a == "--rule") {
      rule = parseRule(next());
    } else if (a == "--set") {
      setEndpointer(endpointer, next());
    } else if (a == "--evidence") {
      evidencePath = next();
    } else if (a == "--tuning") {
      tuning = true;
    } else {
      return false;
    }
    return true;
  }

  // A new engine as the options ask (decoderOptions: PocketSphinx's own,
  // "-name", "value", ...). Whisper's engines share one copy of the model,
  // loaded by the first.
  std::unique_ptr<SpeechEngine> makeEngine(const std::vector<std::string>& decoderOptions = {}) const {
    if (engine == "whisper") {
      std::lock_guard lock(m_whisper->mutex);
      if (!m_whisper->model) m_whisper->model = whisper::Model::load(whisperFolder());
      return std::make_unique<whisper::WhisperEngine>(m_whisper->model, whisperName(), acceptAll);
    }
    return std::make_unique<PocketSphinxEngine>(model, rule, decoderOptions);
  }
  std::string engineDescription() const {
    if (engine == "whisper") return "Whisper model " + whisperName() + " in " + whisperFolder();
    return "acoustic model " + model.acousticModelDir;
  }
  // Lets go of the Whisper model the engines shared (each engine made holds
  // it as long as it lives).
  void forgetSharedModel() const {
    std::lock_guard lock(m_whisper->mutex);
    m_whisper->model.reset();
  }
  // The model's folder for the engine asked for.
  std::string modelFolder() const { return engine == "whisper" ? whisperFolder() : model.acousticModelDir; }
  // The bytes of the model's files on disk (links followed, as the hub's
  // cache links its snapshots to its blobs).
  std::uintmax_t modelBytes() const {
    std::uintmax_t bytes = 0;
    for (const auto& entry : std::filesystem::directory_iterator(modelFolder())) {
      std::error_code error;
      if (entry.is_regular_file(error)) bytes += entry.file_size(error);
    }
    return bytes;
  }

private:
  std::string whisperName() const { return whisperModel.empty() ? std::string(kDefaultWhisperModel) : whisperModel; }
  std::string whisperFolder() const {
    if (!whisperModel.empty()) return whisperModel;
    const auto cached = whisper::findCachedModel(kDefaultWhisperModel);
    if (!cached) {
      throw std::runtime_error(std::string("no Whisper model ") + kDefaultWhisperModel +
                               " in the hub's cache (tools/setup.sh downloads it; --whisper-model names a folder)");
    }
    return *cached;
  }
  struct SharedModel {
    std::mutex mutex;
    std::shared_ptr<const whisper::Model> model;
  };
  std::shared_ptr<SharedModel> m_whisper = std::make_shared<SharedModel>();
};

// A corpus of the voices engines and rejection rules are tuned on says so in
// a comment line "# split=tuning" of its list (tools/make-real-corpus writes
// it). Its figures say how well the tuning fits those voices, not how the
// program hears people, so it is measured only when asked for (--tuning,
// for tuning), and its figures are then marked as such. Throws for a
// tuning corpus without it.
inline bool checkCorpusUse(const std::string& listPath, bool tuningAllowed) {
  std::ifstream in(listPath);
  std::string line;
  bool tuningSet = false;
  while (std::getline(in, line)) {
    if (line.rfind('#', 0) != 0) continue;
    std::stringstream words(line.substr(1));
    for (std::string word; words >> word;) tuningSet = tuningSet || word == "split=tuning";
  }
  if (tuningSet && !tuningAllowed) {
    throw std::runtime_error(listPath + " is a tuning set: its voices are the ones engines are tuned on, so its "
                             "figures are no measure for reporting (--tuning measures it for tuning)");
  }
  return tuningSet;
}

// Judging a continuous session: commands spoken at known times, phrases
// recognised at the times the endpointer cut them.
struct SpokenCommand {
  double start = 0.0;  // seconds into the session
  double end = 0.0;
  std::string expected;  // phrase text
};

struct HeardPhrase {
  double start = 0.0;  // the utterance's first sample (lead-in included)
  double end = 0.0;    // its last loud frame
  std::string text;    // display text of the recognition
};

enum class CommandVerdict { Right, Wrong, Missed };

struct SessionJudgement {
  std::vector<int> commandOf;  // per phrase: index of its command, -1 spurious
  std::vector<CommandVerdict> verdicts;  // per command
  int spurious = 0;
};

// A phrase counts for the command whose span it overlaps, or follows by at
// most followSeconds (the decoder hears a command only once it is over, and a
// slow voice's last word may run past the span written down). Of several
// such commands the one it overlaps most, or else the nearest before it.
// All phrases counted for one command are joined, as a command split in two
// utterances still runs as one; a command is right when they run what its
// expected text runs, wrong when they run something else, missed when they
// run nothing. A phrase counted for no command is spurious.
inline SessionJudgement judgeSession(const std::vector<SpokenCommand>& commands,
                                     const std::vector<HeardPhrase>& phrases, double followSeconds = 1.5) {
  SessionJudgement j;
  std::vector<std::vector<std::string>> textsOf(commands.size());
  for (const auto& p : phrases) {
    int best = -1;
    double bestReach = 0.0;
    for (std::size_t c = 0; c < commands.size(); ++c) {
      const SpokenCommand& cmd = commands[c];
      if (p.end < cmd.start || p.start > cmd.end + followSeconds) continue;
      // The overlap, or minus the gap when the phrase only follows.
      const double reach = std::min(p.end, cmd.end) - std::max(p.start, cmd.start);
      if (best < 0 || reach > bestReach) {
        best = static_cast<int>(c);
        bestReach = reach;
      }
    }
    j.commandOf.push_back(best);
    if (best < 0) {
      ++j.spurious;
    } else {
      textsOf[static_cast<std::size_t>(best)].push_back(p.text);
    }
  }
  for (std::size_t c = 0; c < commands.size(); ++c) {
    const auto got = actionsOf(textsOf[c]);
    if (got.empty()) {
      j.verdicts.push_back(CommandVerdict::Missed);
    } else {
      j.verdicts.push_back(got == actionsOf({commands[c].expected}) ? CommandVerdict::Right : CommandVerdict::Wrong);
    }
  }
  return j;
}

}  // namespace orvim::bench
