#include "training/Adaptation.h"
#include "training/TrainingPhrases.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <set>
#include <sstream>

#include <sys/prctl.h>

#include "core/OrvimError.h"
#include "speech/NoiseSuppressor.h"
#include "speech/PronunciationDictionary.h"
#include "speech/pocketsphinx/RecognitionEngine.h"
#include "speech/WavFile.h"
#include "training/AdaptationTools.h"
#include "training/ModelFolderSwap.h"
#include "training/SphinxModelFiles.h"
#include "training/TakeCheck.h"
#include "training/TakeSet.h"
#include "training/UserModel.h"

namespace orvim {

namespace {

namespace fs = std::filesystem;

// The base model's files the adapted model takes over unchanged: MAP gives
// new means and variances only (keeping the original mixture weights and
// transition matrices measured faster and better than MAP's when the
// shipped model was made, tools/adapt-speech-model).
constexpr const char* kCopiedFiles[] = {"mdef", "sendump", "mixture_weights", "transition_matrices",
                                        "feat.params", "noisedict"};

// What a failed tool said last about its failure: the last line of its log
// that the sphinx tools mark as an error ("ERROR: ...", "FATAL: ...",
// "FATAL_ERROR: ..."), else the last line with anything on it; at most a
// line's worth of it. Only the log's end is read: a tool may have logged
// megabytes before it stopped.
QString lastErrorLine(const QString& logPath) {
  constexpr qint64 kTail = 64 * 1024;
  constexpr qsizetype kLongestLine = 300;
  QFile log(logPath);
  if (!log.open(QIODevice::ReadOnly)) return {};
  if (log.size() > kTail) log.seek(log.size() - kTail);
  const QStringList lines = QString::fromLocal8Bit(log.readAll()).split(QLatin1Char('\n'));
  QString last;
  QString error;
  for (const QString& raw : lines) {
    const QString line = raw.trimmed();
    if (line.isEmpty()) continue;
    last = line;
    if (line.startsWith(QLatin1String("ERROR")) || line.startsWith(QLatin1String("FATAL"))) error = line;
  }
  QString said = error.isEmpty() ? last : error;
  if (said.size() > kLongestLine) said = said.left(kLongestLine) + QStringLiteral("...");
  return said;
}

// How long a tool may stay silent (its log not growing), and how long one
// step of the adaptation may last, before it is stopped; the environment
// variables of the same names set other limits for tests.
constexpr int kToolQuietSeconds = 120;
constexpr int kToolStepSeconds = 1800;

int secondsFromEnvironment(const char* name, int usual) {
  bool ok = false;
  const int seconds = qEnvironmentVariableIntValue(name, &ok);
  return ok && seconds > 0 ? seconds : usual;
}

// The work folders in the temporary folder are named by this.
constexpr const char* kWorkFolderPrefix = "orvim-adapt-";

class Run {
public:
  Run(const AdaptationRequest& request, const std::function<void(int, const QString&)>& progress,
      const std::atomic<bool>* cancelled)
      : m_request(request), m_progress(progress), m_cancelled(cancelled) {}

  AdaptationOutcome operator()() {
    try {
      run();
      m_outcome.ok = true;
    } catch (const Failure& failure) {
      m_outcome.ok = false;
      m_outcome.message = failure.message;
      removeNewFolder();
    }
    return m_outcome;
  }

private:
  // Thrown to leave the run from any depth; its message is shown to the user as it stands.
  struct Failure {
    QString message;
  };
  [[noreturn]] void fail(const QString& why) {
    throw Failure{QStringLiteral("The adaptation failed: %1. The model in use is unchanged.").arg(why)};
  }
  // Looks for a cancel before it reports, so every step is also a point where the run can stop.
  void step(int percent, const QString& what) {
    checkCancelled();
    if (m_progress) m_progress(percent, what);
  }
  void checkCancelled() {
    if (m_cancelled != nullptr && m_cancelled->load()) {
      throw Failure{QStringLiteral("The adaptation was cancelled. The model in use is unchanged.")};
    }
  }
  // Does nothing when no new folder is tracked. An error while deleting is ignored, so the message
  // of the failure that led here is not lost; what remains is picked up by removeLeftovers in a
  // later run.
  void removeNewFolder() {
    if (m_newDir.empty()) return;
    std::error_code ec;
    fs::remove_all(m_newDir, ec);
    m_newDir.clear();
  }

  // Runs the children together, each writing its output to its log; waits
  // for all, killing them all when the run is cancelled.
  void runAll(const std::vector<std::pair<QString, QStringList>>& commands, const QString& what) {
    std::vector<std::unique_ptr<QProcess>> children;
    std::vector<QString> logs;
    for (const auto& [program, arguments] : commands) {
      auto child = std::make_unique<QProcess>();
      const QString log = m_work.filePath(QStringLiteral("log%1").arg(m_logs++));
      child->setStandardOutputFile(log);
      child->setProcessChannelMode(QProcess::MergedChannels);
      child->setStandardInputFile(QProcess::nullDevice());
      // A child must not outlive the program, killed or not: it would go
      // on writing into a folder that is about to be removed.
      child->setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGKILL); });
      child->start(program, arguments);
      logs.push_back(log);
      children.push_back(std::move(child));
    }
    // A tool that hangs (on a FIFO, on a full disk it retries writing to)
    // would hold the run for ever: the step is stopped when its logs have
    // not grown for a while, or when it lasts far longer than any real run
    // (2,000 takes were aligned in under a minute).
    const std::chrono::seconds quietLimit(secondsFromEnvironment("ORVIM_TOOL_QUIET_SECONDS", kToolQuietSeconds));
    const std::chrono::seconds stepLimit(secondsFromEnvironment("ORVIM_TOOL_STEP_SECONDS", kToolStepSeconds));
    const auto started = std::chrono::steady_clock::now();
    auto lastGrowth = started;
    qint64 logged = 0;
    const auto stopAll = [&children] {
      for (auto& c : children) c->kill();
      for (auto& c : children) c->waitForFinished(5000);
    };
    for (std::size_t i = 0; i < children.size(); ++i) {
      QProcess& child = *children[i];
      while (!child.waitForFinished(50)) {
        if (child.state() == QProcess::NotRunning) break;
        if (m_cancelled != nullptr && m_cancelled->load()) {
          stopAll();
          checkCancelled();
        }
        const auto now = std::chrono::steady_clock::now();
        qint64 size = 0;
        for (const QString& log : logs) size += QFileInfo(log).size();
        if (size != logged) {
          logged = size;
          lastGrowth = now;
        }
        if (now - lastGrowth > quietLimit) {
          stopAll();
          fail(QStringLiteral("%1 stopped answering (nothing from it for %2 s) and was stopped")
                   .arg(what)
                   .arg(quietLimit.count()));
        }
        if (now - started > stepLimit) {
          stopAll();
          fail(QStringLiteral("%1 ran for more than %2 s and was stopped").arg(what).arg(stepLimit.count()));
        }
      }
      if (child.error() == QProcess::FailedToStart) fail(what + QStringLiteral(" could not be started"));
      if (child.exitStatus() != QProcess::NormalExit || child.exitCode() != 0) {
        for (auto& c : children) c->kill();
        for (auto& c : children) c->waitForFinished(5000);
        const QString line = lastErrorLine(logs[i]);
        fail(what + QStringLiteral(" stopped with an error") + (line.isEmpty() ? QString() : QStringLiteral(": ") + line));
      }
    }
  }

  QString base(const char* file) const { return m_request.baseModelDir + QLatin1Char('/') + QLatin1String(file); }

  void run();
  std::vector<Take> prepare(const fs::path& out);
  void checkTakes(const std::vector<Take>& takes);
  void writeInputs(const std::vector<Take>& takes);
  void makeNewFolder(const fs::path& out);
  void computeFeatures();
  QStringList modelArguments();
  QStringList align(const QStringList& model, std::size_t takes);
  void adaptMeansAndVariances(const QStringList& model, const QStringList& accumDirs);
  void writeModel(std::size_t takes);
  void checkModel();
  void putInPlace(const fs::path& out);
  QString param(const char* name, const char* fallback) const;

  AdaptationRequest m_request;
  std::function<void(int, const QString&)> m_progress;
  const std::atomic<bool>* m_cancelled;
  AdaptationOutcome m_outcome;
  QTemporaryDir m_workDir{QDir::tempPath() + QLatin1Char('/') + QLatin1String(kWorkFolderPrefix) +
                         QStringLiteral("XXXXXX")};
  std::optional<FolderLock> m_workLock;
  std::optional<FolderLock> m_outLock;
  QDir m_work;
  int m_logs = 0;
  fs::path m_newDir;
  std::map<std::string, std::string> m_featParams;
};

void Run::checkTakes(const std::vector<Take>& takes) {
  if (takes.empty()) fail(QStringLiteral("there are no takes in %1").arg(m_request.takesDir));
  for (std::size_t i = 0; i < takes.size(); ++i) {
    if (i % 8 == 0) step(static_cast<int>(2 + 8 * i / takes.size()), QStringLiteral("Checking the takes"));
    const Take& take = takes[i];
    std::istringstream words(take.phrase);
    int count = 0;
    for (std::string w; words >> w;) ++count;
    std::string path;
    try {
      path = takeFile(m_request.takesDir.toStdString(), take);
    } catch (const OrvimError& error) {
      fail(QStringLiteral("the take %1 is refused: %2")
               .arg(QString::fromStdString(take.wav), QString::fromStdString(error.messageText())));
    }
    const TakeVerdict verdict = checkTakeFile(path, count);
    if (verdict.problem != TakeProblem::None) {
      fail(QStringLiteral("the take %1 is refused: %2")
               .arg(QString::fromStdString(take.wav), QString::fromStdString(verdict.message)));
    }
  }
}

// The control file, transcripts, dictionary and links to the takes under
// plain names (sphinx_fe's control file splits at blanks).
void Run::writeInputs(const std::vector<Take>& takes) {
  std::set<std::string> words;
  for (const Take& t : takes) {
    std::istringstream in(t.phrase);
    for (std::string w; in >> w;) words.insert(w);
  }
  const QString dictionaryPath = m_request.dictionaryPath.isEmpty()
                                     ? QString::fromStdString(SpeechModelPaths::debianDefault().dictionaryPath)
                                     : m_request.dictionaryPath;
  PronunciationDictionary dictionary;
  try {
    dictionary = PronunciationDictionary::load(dictionaryPath.toStdString(), words);
  } catch (const OrvimError& error) {
    fail(QString::fromStdString(error.messageText()));
  }
  for (const Take& t : takes) {
    std::istringstream in(t.phrase);
    for (std::string w; in >> w;) {
      if (!dictionary.contains(w)) {
        fail(QStringLiteral("the phrase of the take %1 has the word \"%2\", which the dictionary lacks")
                 .arg(QString::fromStdString(t.wav), QString::fromStdString(w)));
      }
    }
  }
  std::ofstream dict(m_work.filePath(QStringLiteral("dictionary")).toStdString());
  for (const auto& [word, prons] : dictionary.entries()) {
    for (std::size_t i = 0; i < prons.size(); ++i) {
      dict << (i == 0 ? word : word + "(" + std::to_string(i + 1) + ")") << ' ' << prons[i] << '\n';
    }
  }
  QDir().mkpath(m_work.filePath(QStringLiteral("audio")));
  std::ofstream ctl(m_work.filePath(QStringLiteral("fileids")).toStdString());
  std::ofstream lsn(m_work.filePath(QStringLiteral("transcription")).toStdString());
  for (std::size_t i = 0; i < takes.size(); ++i) {
    char id[32];
    std::snprintf(id, sizeof id, "t%05zu", i + 1);
    // Resolved, as checkTakes judged it: a link cannot lead elsewhere now.
    fs::path source;
    try {
      source = takeFile(m_request.takesDir.toStdString(), takes[i]);
    } catch (const OrvimError& error) {
      fail(QString::fromStdString(error.messageText()));
    }
    const fs::path audio = fs::path(m_work.filePath(QStringLiteral("audio")).toStdString()) / (std::string(id) + ".wav");
    std::vector<std::int16_t> samples;
    if (m_request.suppressNoise || !m_request.noisyCopies.empty()) {
      try {
        samples = readMono16kWav(source.string());
      } catch (const OrvimError& error) {
        fail(QString::fromStdString(error.messageText()));
      }
    }
    std::string words_;
    std::istringstream in(takes[i].phrase);
    for (std::string w; in >> w;) words_ += (words_.empty() ? "" : " ") + w;
    const auto writeAudio = [&](const fs::path& path, const std::vector<std::int16_t>& heard) {
      if (const auto failure = writeMono16kWav(path.string(),
                                               m_request.suppressNoise ? NoiseSuppressor::suppressAll(heard) : heard)) {
        fail(QStringLiteral("the work folder cannot be written: ") + QString::fromStdString(*failure));
      }
    };
    // The noisy copies: the same words, heard through noise.
    for (std::size_t c = 0; c < m_request.noisyCopies.size(); ++c) {
      const NoisyCopy& copy = m_request.noisyCopies[c];
      const std::string copyId = std::string(id) + "-" + copy.name();
      writeAudio(fs::path(m_work.filePath(QStringLiteral("audio")).toStdString()) / (copyId + ".wav"),
                 withNoise(samples, copy, static_cast<std::uint32_t>(i * 16 + c + 1)));
      ctl << copyId << '\n';
      lsn << "<s> " << words_ << " </s> (" << copyId << ")\n";
    }
    if (m_request.suppressNoise) {
      if (i % 8 == 0) step(static_cast<int>(10 + 2 * i / takes.size()), QStringLiteral("Suppressing noise in the takes"));
      writeAudio(audio, samples);
    } else {
      std::error_code ec;
      fs::create_symlink(source, audio, ec);
      if (ec) {
        fail(QStringLiteral("the take %1 cannot be linked: %2")
                 .arg(QString::fromStdString(takes[i].wav), QString::fromStdString(ec.message())));
      }
    }
    ctl << id << '\n';
    lsn << "<s> " << words_ << " </s> (" << id << ")\n";
  }
  if (!dict || !ctl || !lsn) fail(QStringLiteral("the work folder cannot be written"));
}

void Run::run() {
  const fs::path out = fs::absolute(fs::path(m_request.outModelDir.toStdString())).lexically_normal();
  const std::vector<Take> takes = prepare(out);
  computeFeatures();
  const QStringList model = modelArguments();
  const QStringList accumDirs = align(model, takes.size());
  adaptMeansAndVariances(model, accumDirs);
  writeModel(takes.size());
  checkModel();
  checkCancelled();
  step(98, QStringLiteral("Putting the model in place"));
  putInPlace(out);
  if (m_progress) m_progress(100, QStringLiteral("Done"));
  m_outcome.message = QStringLiteral("The model is adapted to %1 and in place in %2.")
                          .arg(QString::fromStdString(takesText(takes.size())))
                          .arg(QString::fromStdString(out.string()));
}

// What is needed is there, the takes pass their checks, the work folder
// holds the inputs, and the new model's folder is made.
std::vector<Take> Run::prepare(const fs::path& out) {
  step(0, QStringLiteral("Checking what adaptation needs"));
  const QString missing = missingAdaptationTools();
  if (!missing.isEmpty()) throw Failure{missing};
  if (!m_workDir.isValid()) fail(QStringLiteral("no work folder can be made in %1").arg(QDir::tempPath()));
  m_work = QDir(m_workDir.path());
  // This run's work folder is held while it runs; those of killed runs
  // (some 80 MB each) are removed.
  m_workLock.emplace(m_workDir.path().toStdString());
  removeStaleWorkFolders(QDir::tempPath().toStdString(), kWorkFolderPrefix);
  // One adaptation at a time into a folder: another's new model folder
  // would look like a leftover of this one's.
  {
    std::error_code ec;
    fs::create_directories(out.parent_path(), ec);
    m_outLock.emplace(out.parent_path());
    if (!m_outLock->held()) {
      fail(QStringLiteral("another adaptation into %1 is running; wait for it to end")
               .arg(QString::fromStdString(out.parent_path().string())));
    }
  }
  if (const auto problem = acousticModelProblem(m_request.baseModelDir.toStdString())) {
    fail(QStringLiteral("the model to adapt is not usable: %1").arg(QString::fromStdString(problem->messageText())));
  }
  {
    std::error_code ec;
    if (fs::equivalent(out, fs::path(m_request.baseModelDir.toStdString()), ec)) {
      fail(QStringLiteral("the adapted model cannot replace the model it is adapted from"));
    }
  }
  std::vector<Take> takes;
  try {
    takes = readTakes(m_request.takesDir.toStdString());
  } catch (const OrvimError& error) {
    fail(QString::fromStdString(error.messageText()));
  }
  checkTakes(takes);
  writeInputs(takes);
  makeNewFolder(out);
  m_featParams = readFeatParams(base("feat.params").toStdString());
  return takes;
}

// The folder the new model is written into, beside the destination so that
// renaming it into place stays on one file system.
void Run::makeNewFolder(const fs::path& out) {
  std::error_code ec;
  fs::create_directories(out.parent_path(), ec);
  removeModelLeftovers(out);
  const auto made = makeNewModelFolder(out);
  if (!made) fail(QStringLiteral("no folder can be made beside %1").arg(QString::fromStdString(out.string())));
  m_newDir = *made;
}

QString Run::param(const char* name, const char* fallback) const {
  const auto it = m_featParams.find(name);
  return QString::fromStdString(it == m_featParams.end() ? fallback : it->second);
}

// Features as the decoder computes them; dither (seeded, so that runs
// repeat) keeps digital silence out of the log spectrum.
void Run::computeFeatures() {
  step(12, QStringLiteral("Computing the features of the takes"));
  const QString features = m_work.filePath(QStringLiteral("features"));
  QDir().mkpath(features);
  runAll({{adaptationToolPath("sphinx_fe"),
           {QStringLiteral("-argfile"), base("feat.params"), QStringLiteral("-samprate"), QStringLiteral("16000"),
            QStringLiteral("-c"), m_work.filePath(QStringLiteral("fileids")), QStringLiteral("-di"),
            m_work.filePath(QStringLiteral("audio")), QStringLiteral("-do"), features, QStringLiteral("-ei"),
            QStringLiteral("wav"), QStringLiteral("-eo"), QStringLiteral("mfc"), QStringLiteral("-mswav"),
            QStringLiteral("yes"), QStringLiteral("-dither"), QStringLiteral("yes"), QStringLiteral("-seed"),
            QStringLiteral("1")}}},
         QStringLiteral("sphinx_fe"));
}

// The base model as sphinxtrain's programs take it: mixture weights rebuilt
// from the sendump when the model has none, the model definition as text.
QStringList Run::modelArguments() {
  step(25, QStringLiteral("Preparing the model"));
  QString mixw = base("mixture_weights");
  if (!QFileInfo::exists(mixw)) {
    mixw = m_work.filePath(QStringLiteral("mixture_weights"));
    if (const auto problem = writeMixtureWeights(base("sendump").toStdString(), mixw.toStdString())) {
      fail(QString::fromStdString(*problem));
    }
  }
  // sphinxtrain reads only the text form of the model definition.
  QString mdef = base("mdef");
  {
    QFile file(mdef);
    if (!file.open(QIODevice::ReadOnly) || !file.read(3).startsWith("0.3")) {
      mdef = m_work.filePath(QStringLiteral("mdef.txt"));
      runAll({{adaptationToolPath("pocketsphinx_mdef_convert"), {QStringLiteral("-text"), base("mdef"), mdef}}},
             QStringLiteral("pocketsphinx_mdef_convert"));
    }
  }
  return {QStringLiteral("-moddeffn"), mdef, QStringLiteral("-ts2cbfn"),
          QStringLiteral(".") + param("-model", "ptm") + QStringLiteral("."),
          QStringLiteral("-meanfn"), base("means"), QStringLiteral("-varfn"), base("variances"),
          QStringLiteral("-mixwfn"), mixw, QStringLiteral("-tmatfn"),
          base("transition_matrices")};
}

// Baum-Welch statistics, in parts run side by side; returns their folders.
QStringList Run::align(const QStringList& model, std::size_t takes) {
  step(30, QStringLiteral("Aligning the takes with the model"));
  const int parts = static_cast<int>(std::clamp<std::size_t>(takes * (1 + m_request.noisyCopies.size()) / 8, 1, std::max(1, QThread::idealThreadCount() / 2)));
  const QString features = m_work.filePath(QStringLiteral("features"));
  std::vector<std::pair<QString, QStringList>> bw;
  QStringList accumDirs;
  for (int part = 1; part <= parts; ++part) {
    const QString accum = m_work.filePath(QStringLiteral("accum%1").arg(part));
    QDir().mkpath(accum);
    accumDirs << accum;
    QStringList args = model;
    args << QStringLiteral("-feat") << param("-feat", "1s_c_d_dd") << QStringLiteral("-svspec")
         << param("-svspec", "0-12/13-25/26-38") << QStringLiteral("-cmn") << param("-cmn", "batch")
         << QStringLiteral("-agc") << param("-agc", "none") << QStringLiteral("-varnorm") << param("-varnorm", "no")
         << QStringLiteral("-dictfn") << m_work.filePath(QStringLiteral("dictionary")) << QStringLiteral("-fdictfn")
         << base("noisedict") << QStringLiteral("-ctlfn") << m_work.filePath(QStringLiteral("fileids"))
         << QStringLiteral("-lsnfn") << m_work.filePath(QStringLiteral("transcription")) << QStringLiteral("-cepdir")
         << features << QStringLiteral("-cepext") << QStringLiteral("mfc") << QStringLiteral("-accumdir") << accum
         << QStringLiteral("-part") << QString::number(part) << QStringLiteral("-npart") << QString::number(parts);
    bw.emplace_back(adaptationToolPath("bw"), args);
  }
  runAll(bw, QStringLiteral("bw"));
  return accumDirs;
}

// MAP's means and variances go into the new folder; its mixture weights and
// transition matrices are discarded (see kCopiedFiles).
void Run::adaptMeansAndVariances(const QStringList& model, const QStringList& accumDirs) {
  step(75, QStringLiteral("Adapting the model"));
  const QString newDir = QString::fromStdString(m_newDir.string());
  const QString discarded = m_work.filePath(QStringLiteral("discarded"));
  QDir().mkpath(discarded);
  QStringList mapArgs = model;
  mapArgs << QStringLiteral("-accumdir") << accumDirs.join(QLatin1Char(',')) << QStringLiteral("-mapmeanfn")
          << newDir + QStringLiteral("/means") << QStringLiteral("-mapvarfn") << newDir + QStringLiteral("/variances")
          << QStringLiteral("-mapmixwfn") << discarded + QStringLiteral("/mixture_weights")
          << QStringLiteral("-maptmatfn") << discarded + QStringLiteral("/transition_matrices");
  runAll({{adaptationToolPath("map_adapt"), mapArgs}}, QStringLiteral("map_adapt"));
  trainingKillPoint("adapted");
}

// The base model's other files beside the adapted ones, and a README.
void Run::writeModel(std::size_t takes) {
  step(85, QStringLiteral("Writing the model"));
  for (const char* file : kCopiedFiles) {
    if (!QFileInfo::exists(base(file))) continue;
    std::error_code ec;
    fs::copy_file(base(file).toStdString(), m_newDir / file, fs::copy_options::overwrite_existing, ec);
    if (ec) fail(QStringLiteral("%1 cannot be copied: %2").arg(base(file), QString::fromStdString(ec.message())));
  }
  {
    std::ofstream readme(m_newDir / "README");
    readme << "The acoustic model of " << m_request.baseModelDir.toStdString()
           << " with its means and variances adapted by MAP to " << takes
           << " takes of the user's voice; every other file is the original.\n";
  }
  trainingKillPoint("written");
}

// Every file is there and the engine loads the model; then it is on disk.
void Run::checkModel() {
  step(90, QStringLiteral("Checking the adapted model"));
  if (const auto problem = acousticModelProblem(m_newDir.string())) {
    fail(QStringLiteral("the adapted model is not usable: %1").arg(QString::fromStdString(problem->messageText())));
  }
  try {
    SpeechModelPaths paths = SpeechModelPaths::debianDefault();
    paths.acousticModelDir = m_newDir.string();
    if (!m_request.dictionaryPath.isEmpty()) paths.dictionaryPath = m_request.dictionaryPath.toStdString();
    // Tried in a child first: the library ends the process on some files.
    if (const auto ended = RecognitionEngine::libraryEndsLoading(paths)) {
      throw OrvimError(toInt(ErrorNumber::EngineFailed), *ended);
    }
    RecognitionEngine engine(paths);
  } catch (const OrvimError& error) {
    fail(QStringLiteral("the recogniser cannot load the adapted model: %1").arg(QString::fromStdString(error.messageText())));
  }
  for (const auto& entry : fs::directory_iterator(m_newDir)) {
    if (!syncPath(entry.path().string())) fail(QStringLiteral("the adapted model cannot be saved"));
  }
  syncPath(m_newDir.string());
  trainingKillPoint("checked");
}

void Run::putInPlace(const fs::path& out) {
  if (const auto why = putModelInPlace(m_newDir, out)) {
    fail(QStringLiteral("%1 cannot be put in place: %2")
             .arg(QString::fromStdString(out.string()), QString::fromLocal8Bit(why->c_str())));
  }
}

}  // namespace

// Does all the work on the calling thread and returns when it is over; progress is called on that
// thread too. cancelled may be null for a run that cannot be stopped, otherwise it must outlive
// the call.
AdaptationOutcome adaptModel(const AdaptationRequest& request, const std::function<void(int, const QString&)>& progress,
                             const std::atomic<bool>* cancelled) {
  return Run(request, progress, cancelled)();
}

}  // namespace orvim
