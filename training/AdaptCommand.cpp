/*
 * Turns the command line into an adaptation run without a window, with messages on standard error
 * and the result on standard output. Arguments are read first and gaps filled with the standard
 * model's paths, then the takes are listed and checked side by side, and only when none is refused
 * does adaptModel run. The checking threads share the list of takes, the grammar and a counter
 * that hands out indices, and write their findings into vectors with one slot per take. Those
 * vectors are read after the threads are joined, so the report follows the order of the list.
 */
#include "training/AdaptCommand.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QThread>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <optional>
#include <thread>
#include <vector>
#include <iostream>
#include <memory>
#include <sstream>
#include <string>

#include "core/OrvimError.h"
#include "speech/CommandGrammar.h"
#include "speech/WavFileSource.h"
#include "training/Adaptation.h"
#include "training/TakeCheck.h"
#include "training/TakeRecogniser.h"
#include "training/TakeSet.h"
#include "training/UserModel.h"

namespace orvim {

namespace {

// Printed on standard output for --help and on standard error after a mistake in the arguments.
constexpr const char* kUsage =
    "Usage: orvim-voice-training --phrases\n"
    "       orvim-voice-training --adapt TAKES_DIR --out MODEL_DIR [--base MODEL_DIR] [--grammar FILE]\n"
    "                            [--no-hearing-check] [--noisy-copies C,C | --no-noisy-copies]\n"
    "                            [--denoise]\n"
    "\n"
    "--phrases lists the phrases to read, one a line.\n"
    "\n"
    "Adapts the speech model to the takes in TAKES_DIR without a window: 16 kHz mono\n"
    "16-bit WAV files and takes.tsv, one row per take of tab-separated wav (relative\n"
    "to TAKES_DIR) and phrase (as the grammar writes it, e.g. \"twelve plus three\n"
    "equals\"). The adapted model is put in MODEL_DIR once it is complete and\n"
    "checked; an old model there stays in place until then.\n"
    "\n"
    "Every take is checked first. A take that is silent, clipped, far too short or\n"
    "far too long, or whose phrase is not one of the grammar, is refused: nothing\n"
    "is adapted and the exit status is 1. A take that the recogniser in use hears\n"
    "as another phrase is only warned about and kept: an unfamiliar voice is often\n"
    "misheard, and those takes are the most useful.\n"
    "\n"
    "  --base MODEL_DIR  the model to adapt (default: the standard model, the one\n"
    "                    beside the program or else Debian's; never a user's model)\n"
    "  --grammar FILE    the command grammar (default: g.xml beside the program)\n"
    "  --no-hearing-check  do not decode the takes with the recogniser in use:\n"
    "                    no warnings of misheard takes, and much faster\n"
    "  --noisy-copies C,C  the noisy copies of each take, e.g. white20,pink20,\n"
    "                    white10 (the default): white or pink noise that many dB\n"
    "                    under the speech\n"
    "  --no-noisy-copies adapt on the takes alone, without copies of them mixed\n"
    "                    with white and pink noise 20 dB and white noise 10 dB\n"
    "                    under the speech (the copies keep the adapted model\n"
    "                    hearing the voice through noise)\n"
    "  --denoise         adapt on the takes after the program's noise suppressor\n"
    "                    (for measuring with voice-bench --denoise; the calculator\n"
    "                    decodes without it)\n";

// The 2 it returns becomes the exit status, which tells a wrong command line from a run that
// failed (1). With an empty problem the usage text stands alone.
int usage(const std::string& problem) {
  if (!problem.empty()) std::cerr << "orvim-voice-training: " << problem << "\n\n";
  std::cerr << kUsage;
  return 2;
}

// Words are split at any white space, so "twelve plus three equals" gives 4 and an empty phrase 0.
// checkTakeFile gets this count along with the recording.
int wordCount(const std::string& phrase) {
  std::istringstream in(phrase);
  int n = 0;
  for (std::string w; in >> w;) ++n;
  return n;
}

std::vector<std::string> wordsOf(const std::string& phrase) {
  std::istringstream in(phrase);
  std::vector<std::string> words;
  for (std::string w; in >> w;) words.push_back(w);
  return words;
}

}  // namespace

// Exit status: 0 after --help or a finished adaptation, 1 when the tools, takes, recogniser or
// adaptation fail, 2 for a wrong command line.
int runAdaptCommand(int argc, char** argv) {
  // Must exist before applicationDirPath is asked for below.
  QCoreApplication app(argc, argv);
  std::string takesDir, outDir, baseDir, grammarPath;
  bool hearingCheck = true;
  bool denoise = false;
  std::vector<NoisyCopy> copies = defaultNoisyCopies();
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    // Takes the argument after the option and moves i past it, so the loop doesn't read it again
    // as an option. False means the option came last.
    const auto value = [&](std::string& into) {
      if (i + 1 >= argc) return false;
      into = argv[++i];
      return true;
    };
    if (a == "--help") {
      std::cout << kUsage;
      return 0;
    }
    if (a == "--adapt") {
      if (!value(takesDir)) return usage("--adapt needs the takes folder");
    } else if (a == "--out") {
      if (!value(outDir)) return usage("--out needs the model folder");
    } else if (a == "--base") {
      if (!value(baseDir)) return usage("--base needs a model folder");
    } else if (a == "--denoise") {
      denoise = true;
    } else if (a == "--no-noisy-copies") {
      // An empty list means no copies. Of this option and --noisy-copies, the one given last wins.
      copies.clear();
    } else if (a == "--noisy-copies") {
      std::string list;
      if (!value(list)) return usage("--noisy-copies needs a list such as white20,pink20");
      const auto parsed = parseNoisyCopies(list);
      if (!parsed) return usage("--noisy-copies: " + list + " is no list such as white20,pink20,white10");
      copies = *parsed;
    } else if (a == "--no-hearing-check") {
      hearingCheck = false;
    } else if (a == "--grammar") {
      if (!value(grammarPath)) return usage("--grammar needs a file");
    } else {
      return usage("unknown argument " + a);
    }
  }
  if (takesDir.empty() || outDir.empty()) return usage("both --adapt and --out are needed");
  const std::string programDir = QCoreApplication::applicationDirPath().toStdString();
  // Needed even with --base: the hearing check and the dictionary come from the standard model,
  // and --base changes only the model that is adapted.
  const SpeechModelPaths standard = standardModel(programDir);
  if (baseDir.empty()) baseDir = standard.acousticModelDir;
  if (grammarPath.empty()) grammarPath = programDir + "/g.xml";

  // Asked before the takes are decoded, so that a missing tool shows at once and not after a long
  // check.
  const QString missing = missingAdaptationTools();
  if (!missing.isEmpty()) {
    std::cerr << missing.toStdString() << "\n";
    return 1;
  }

  std::vector<Take> takes;
  try {
    takes = readTakes(takesDir);
  } catch (const OrvimError& error) {
    std::cerr << error.messageText() << "\n";
    return 1;
  }
  if (takes.empty()) {
    std::cerr << takesDir << "/" << kTakesFileName << " lists no takes\n";
    return 1;
  }

  // The phrases must be the grammar's; the recogniser in use hears which
  // takes it takes for another phrase, several side by side, each with an
  // engine of its own.
  std::unique_ptr<CommandGrammar> grammar;
  std::vector<std::unique_ptr<TakeRecogniser>> recognisers;
  // At least one and at most eight engines, and no more than one for every four takes: with 8
  // jobs, 3 takes get one engine, 20 get five and 100 get eight.
  const std::size_t jobs = std::clamp<std::size_t>(static_cast<std::size_t>(QThread::idealThreadCount()), 1, 8);
  try {
    grammar = std::make_unique<CommandGrammar>(CommandGrammar::loadFromFile(grammarPath, standard.dictionaryPath));
    // An engine loads in about the time it decodes a few takes.
    for (std::size_t j = 0; hearingCheck && j < std::min(jobs, std::max<std::size_t>(1, takes.size() / 4)); ++j) {
      recognisers.push_back(std::make_unique<TakeRecogniser>(standard, grammarPath));
    }
  } catch (const OrvimError& error) {
    std::cerr << "The recogniser cannot be loaded: " << error.messageText() << "\n";
    return 1;
  }
  // Per take: why it is refused, or what the recogniser heard instead.
  std::vector<std::string> refusals(takes.size());
  // No value means nothing to report; an empty string means the recogniser accepted nothing, which
  // is also worth a warning.
  std::vector<std::optional<std::string>> heard(takes.size());
  // Each index is handed out once, so no two threads write the same slot and the vectors need no
  // lock.
  std::atomic<std::size_t> next{0};
  // The checks stop at a take's first refusal, with decoding, the slow one, last. An OrvimError is
  // caught in here because an exception leaving a thread's function would end the program.
  const auto work = [&](TakeRecogniser* recogniser) {
    for (std::size_t i; (i = next++) < takes.size();) {
      const Take& take = takes[i];
      std::string path;
      try {
        path = takeFile(takesDir, take);
      } catch (const OrvimError& error) {
        refusals[i] = error.messageText();
        continue;
      }
      if (!grammar->elementsFor(wordsOf(take.phrase))) {
        refusals[i] = "the phrase \"" + take.phrase + "\" is not a phrase of the grammar";
        continue;
      }
      const TakeVerdict verdict = checkTakeFile(path, wordCount(take.phrase));
      if (verdict.problem != TakeProblem::None) {
        refusals[i] = verdict.message;
        continue;
      }
      // Without a recogniser the take has still passed the path, phrase and audio checks.
      if (recogniser == nullptr) continue;
      try {
        heard[i] = heardInstead(*recogniser, WavFileSource::readAll(path), take.phrase);
      } catch (const OrvimError& error) {
        refusals[i] = error.messageText();
      }
    }
  };
  {
    std::vector<std::thread> threads;
    for (auto& r : recognisers) threads.emplace_back(work, r.get());
    // With --no-hearing-check there are no engines and hence no threads; this thread checks all
    // the takes itself.
    if (recognisers.empty()) work(nullptr);
    for (auto& t : threads) t.join();
  }
  // Frees the engines before the adaptation, which loads one of its own to try the new model.
  recognisers.clear();
  int refused = 0;
  for (std::size_t i = 0; i < takes.size(); ++i) {
    if (!refusals[i].empty()) {
      std::cerr << takes[i].wav << ": refused: " << refusals[i] << "\n";
      ++refused;
    } else if (heard[i]) {
      std::cerr << takes[i].wav << ": warning: the recogniser heard "
                << (heard[i]->empty() ? std::string("nothing it accepts") : "\"" + *heard[i] + "\"")
                << " instead of \"" << takes[i].phrase << "\"; the take is kept\n";
    }
  }
  // A single refused take stops the run; misheard ones don't count here.
  if (refused > 0) {
    std::cerr << refused << " of " << takes.size() << " takes refused; nothing was adapted\n";
    return 1;
  }

  QElapsedTimer timer;
  timer.start();
  // Below any percentage, so that the first report, 0%, is printed; later ones with an unchanged
  // percentage are dropped.
  int shown = -1;
  AdaptationRequest request{QString::fromStdString(takesDir), QString::fromStdString(baseDir),
                            QString::fromStdString(outDir), QString::fromStdString(standard.dictionaryPath), denoise};
  request.noisyCopies = copies;
  const AdaptationOutcome outcome = adaptModel(
      request,
      [&shown](int percent, const QString& step) {
        if (percent == shown) return;
        shown = percent;
        std::cerr << percent << "% " << step.toStdString() << "\n";
      });
  if (!outcome.ok) {
    std::cerr << outcome.message.toStdString() << "\n";
    return 1;
  }
  // Whole tenths of a second: 12345 ms becomes 123, then 12.3. The time spent checking takes above
  // is not included.
  std::cout << outcome.message.toStdString() << " (" << static_cast<double>(timer.elapsed() / 100) / 10.0 << " s)\n";
  return 0;
}

}  // namespace orvim
