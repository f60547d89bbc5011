#include "training/Adaptation.h"
#include "training/TrainingPhrases.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>

#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <set>
#include <sstream>

#include <fcntl.h>
#include <sys/prctl.h>
#include <unistd.h>

#include "core/OrvimError.h"
#include "speech/NoiseSuppressor.h"
#include "speech/PronunciationDictionary.h"
#include "speech/RecognitionEngine.h"
#include "speech/WavFileSource.h"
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

QString sphinxtrainDir() {
  const QByteArray own = qgetenv("ORVIM_SPHINXTRAIN_DIR");
  return own.isEmpty() ? QString::fromLatin1(kSphinxtrainDir) : QString::fromLocal8Bit(own);
}

QString toolPath(const char* name) {
  if (std::strcmp(name, "bw") == 0 || std::strcmp(name, "map_adapt") == 0) {
    const QString path = sphinxtrainDir() + QLatin1Char('/') + QLatin1String(name);
    return QFileInfo(path).isExecutable() ? path : QString();
  }
  return QStandardPaths::findExecutable(QLatin1String(name));
}

// The tests stop the program at a named point of putting the model in place
// (ORVIM_TRAINING_KILL_AT), as a kill at that moment would.
void killPoint(const char* name) {
  const QByteArray at = qgetenv("ORVIM_TRAINING_KILL_AT");
  if (!at.isEmpty() && at == name) {
    std::fflush(nullptr);
    std::raise(SIGKILL);
  }
}

std::map<std::string, std::string> readFeatParams(const QString& path) {
  std::map<std::string, std::string> params;
  std::ifstream in(path.toStdString());
  std::string name, value;
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream words(line);
    if (words >> name >> value) params[name] = value;
  }
  return params;
}

// Rebuilds sphinxtrain's mixture_weights from the decoder's quantised
// sendump: for each stream and codeword one byte per senone, the weight's
// negative log in base 1.0001 shifted right by 10 bits. Returns the reason
// when it cannot.
std::optional<std::string> writeMixtureWeights(const std::string& sendump, const std::string& out) {
  std::ifstream in(sendump, std::ios::binary);
  const std::string data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::size_t pos = 0;
  const auto int32 = [&]() -> std::optional<std::int32_t> {
    if (pos + 4 > data.size()) return std::nullopt;
    std::uint32_t v = 0;
    for (int i = 0; i < 4; ++i) v |= static_cast<std::uint32_t>(static_cast<unsigned char>(data[pos + i])) << (8 * i);
    pos += 4;
    return static_cast<std::int32_t>(v);
  };
  const auto text = [&](std::int32_t n) -> std::optional<std::string> {
    if (n < 0 || pos + static_cast<std::size_t>(n) > data.size()) return std::nullopt;
    std::string s = data.substr(pos, static_cast<std::size_t>(n));
    pos += static_cast<std::size_t>(n);
    while (!s.empty() && s.back() == '\0') s.pop_back();
    return s;
  };
  const std::string damaged = sendump + " is damaged";
  for (int i = 0; i < 2; ++i) {  // title and header
    const auto n = int32();
    if (!n || !text(*n)) return damaged;
  }
  std::map<std::string, std::string> header;
  for (;;) {
    const auto n = int32();
    if (!n) return damaged;
    if (*n == 0) break;
    const auto line = text(*n);
    if (!line) return damaged;
    const auto blank = line->find(' ');
    header[line->substr(0, blank)] = blank == std::string::npos ? "" : line->substr(blank + 1);
  }
  const long features = header.count("feature_count") ? std::stol(header["feature_count"]) : 1;
  if (header.count("cluster_count") && std::stol(header["cluster_count"]) != 0) {
    return sendump + " is clustered, which is not supported";
  }
  const auto densities = int32();
  const auto senones = int32();
  if (!densities || !senones || *densities <= 0 || *senones <= 0 || features <= 0 || features > 64) return damaged;
  const auto nf = static_cast<std::size_t>(features);
  const auto nd = static_cast<std::size_t>(*densities);
  const auto ns = static_cast<std::size_t>(*senones);
  if (pos + nf * nd * ns > data.size()) return sendump + " is shorter than its header says";
  const auto* q = reinterpret_cast<const unsigned char*>(data.data() + pos);
  // The 256 possible weights, and the weights themselves senone-major.
  float table[256];
  for (int v = 0; v < 256; ++v) table[v] = static_cast<float>(std::pow(1.0001, -1024.0 * v));
  std::vector<float> weights(ns * nf * nd);
  for (std::size_t s = 0; s < ns; ++s) {
    for (std::size_t f = 0; f < nf; ++f) {
      double total = 0.0;
      float* row = &weights[(s * nf + f) * nd];
      for (std::size_t d = 0; d < nd; ++d) {
        row[d] = table[q[(f * nd + d) * ns + s]];
        total += row[d];
      }
      for (std::size_t d = 0; d < nd; ++d) row[d] = static_cast<float>(row[d] / total);
    }
  }
  std::ofstream file(out, std::ios::binary | std::ios::trunc);
  const auto word = [&file](std::uint32_t v) {
    char b[4];
    for (int i = 0; i < 4; ++i) b[i] = static_cast<char>((v >> (8 * i)) & 0xff);
    file.write(b, 4);
  };
  file << "s3\nversion 1.0\nendhdr\n";
  word(0x11223344u);
  word(static_cast<std::uint32_t>(ns));
  word(static_cast<std::uint32_t>(nf));
  word(static_cast<std::uint32_t>(nd));
  word(static_cast<std::uint32_t>(ns * nf * nd));
  for (const float w : weights) {
    std::uint32_t bits = 0;
    std::memcpy(&bits, &w, 4);
    word(bits);
  }
  if (!file) return "cannot write " + out;
  return std::nullopt;
}

// 16 kHz mono 16-bit PCM.
bool writeMonoWav(const std::string& path, const std::vector<std::int16_t>& samples) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  const auto put = [&out](std::uint32_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) out.put(static_cast<char>((v >> (8 * i)) & 0xff));
  };
  const auto bytes = static_cast<std::uint32_t>(samples.size() * 2);
  out << "RIFF";
  put(36 + bytes, 4);
  out << "WAVEfmt ";
  put(16, 4);
  put(1, 2);
  put(1, 2);
  put(16000, 4);
  put(32000, 4);
  put(2, 2);
  put(16, 2);
  out << "data";
  put(bytes, 4);
  for (const std::int16_t v : samples) put(static_cast<std::uint16_t>(v), 2);
  return static_cast<bool>(out);
}

bool syncFile(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY);
  if (fd < 0) return false;
  const bool ok = ::fsync(fd) == 0;
  ::close(fd);
  return ok;
}

// Folders that an interrupted adaptation or removal left beside the model.
void removeLeftovers(const fs::path& model) {
  std::error_code ec;
  const std::string prefix = model.filename().string() + ".";
  for (const auto& entry : fs::directory_iterator(model.parent_path(), ec)) {
    const std::string name = entry.path().filename().string();
    if (name.rfind(prefix, 0) != 0) continue;
    const std::string rest = name.substr(prefix.size());
    if (rest.rfind("new-", 0) == 0 || rest.rfind("old-", 0) == 0 || rest.rfind("removed-", 0) == 0) {
      fs::remove_all(entry.path(), ec);
    }
  }
}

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
  struct Failure {
    QString message;
  };
  [[noreturn]] void fail(const QString& why) {
    throw Failure{QStringLiteral("The adaptation failed: %1. The model in use is unchanged.").arg(why)};
  }
  void step(int percent, const QString& what) {
    checkCancelled();
    if (m_progress) m_progress(percent, what);
  }
  void checkCancelled() {
    if (m_cancelled != nullptr && m_cancelled->load()) {
      throw Failure{QStringLiteral("The adaptation was cancelled. The model in use is unchanged.")};
    }
  }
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
    for (std::size_t i = 0; i < children.size(); ++i) {
      QProcess& child = *children[i];
      while (!child.waitForFinished(50)) {
        if (child.state() == QProcess::NotRunning) break;
        if (m_cancelled != nullptr && m_cancelled->load()) {
          for (auto& c : children) c->kill();
          for (auto& c : children) c->waitForFinished(5000);
          checkCancelled();
        }
      }
      if (child.error() == QProcess::FailedToStart) fail(what + QStringLiteral(" could not be started"));
      if (child.exitStatus() != QProcess::NormalExit || child.exitCode() != 0) {
        for (auto& c : children) c->kill();
        for (auto& c : children) c->waitForFinished(5000);
        QFile log(logs[i]);
        QString tail;
        if (log.open(QIODevice::ReadOnly)) {
          const QByteArray all = log.readAll();
          tail = QString::fromLocal8Bit(all.right(1500)).trimmed();
        }
        fail(what + QStringLiteral(" stopped with an error") + (tail.isEmpty() ? QString() : QStringLiteral(":\n") + tail));
      }
    }
  }

  QString base(const char* file) const { return m_request.baseModelDir + QLatin1Char('/') + QLatin1String(file); }

  void run();
  void checkTakes(const std::vector<Take>& takes);
  void writeInputs(const std::vector<Take>& takes);
  void putInPlace();

  AdaptationRequest m_request;
  std::function<void(int, const QString&)> m_progress;
  const std::atomic<bool>* m_cancelled;
  AdaptationOutcome m_outcome;
  QTemporaryDir m_workDir{QDir::tempPath() + QStringLiteral("/orvim-adapt-XXXXXX")};
  QDir m_work;
  int m_logs = 0;
  fs::path m_newDir;
};

void Run::checkTakes(const std::vector<Take>& takes) {
  if (takes.empty()) fail(QStringLiteral("there are no takes in %1").arg(m_request.takesDir));
  for (std::size_t i = 0; i < takes.size(); ++i) {
    if (i % 8 == 0) step(static_cast<int>(2 + 8 * i / takes.size()), QStringLiteral("Checking the takes"));
    const Take& take = takes[i];
    std::istringstream words(take.phrase);
    int count = 0;
    for (std::string w; words >> w;) ++count;
    const std::string path = m_request.takesDir.toStdString() + "/" + take.wav;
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
    const fs::path source = fs::absolute(fs::path(m_request.takesDir.toStdString()) / takes[i].wav);
    const fs::path audio = fs::path(m_work.filePath(QStringLiteral("audio")).toStdString()) / (std::string(id) + ".wav");
    std::vector<std::int16_t> samples;
    if (m_request.suppressNoise || !m_request.noisyCopies.empty()) {
      try {
        samples = WavFileSource::readAll(source.string());
      } catch (const OrvimError& error) {
        fail(QString::fromStdString(error.messageText()));
      }
    }
    std::string words_;
    std::istringstream in(takes[i].phrase);
    for (std::string w; in >> w;) words_ += (words_.empty() ? "" : " ") + w;
    const auto writeAudio = [&](const fs::path& path, const std::vector<std::int16_t>& heard) {
      if (!writeMonoWav(path.string(), m_request.suppressNoise ? NoiseSuppressor::suppressAll(heard) : heard)) {
        fail(QStringLiteral("the work folder cannot be written"));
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
  step(0, QStringLiteral("Checking what adaptation needs"));
  const QString missing = missingAdaptationTools();
  if (!missing.isEmpty()) throw Failure{missing};
  if (!m_workDir.isValid()) fail(QStringLiteral("no work folder can be made in %1").arg(QDir::tempPath()));
  m_work = QDir(m_workDir.path());
  if (const auto problem = acousticModelProblem(m_request.baseModelDir.toStdString())) {
    fail(QStringLiteral("the model to adapt is not usable: %1").arg(QString::fromStdString(problem->messageText())));
  }
  const fs::path out = fs::absolute(fs::path(m_request.outModelDir.toStdString())).lexically_normal();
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

  // The folder the new model is written into, beside the destination so
  // that renaming it into place stays on one file system.
  {
    std::error_code ec;
    fs::create_directories(out.parent_path(), ec);
    removeLeftovers(out);
    const std::string pattern = out.string() + ".new-XXXXXX";
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    if (::mkdtemp(name.data()) == nullptr) {
      fail(QStringLiteral("no folder can be made beside %1").arg(QString::fromStdString(out.string())));
    }
    m_newDir = name.data();
    // mkdtemp makes it private; a model folder is readable like the others.
    fs::permissions(m_newDir, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                  fs::perms::others_read | fs::perms::others_exec, ec);
  }

  const auto params = readFeatParams(base("feat.params"));
  const auto param = [&params](const char* name, const char* fallback) {
    const auto it = params.find(name);
    return QString::fromStdString(it == params.end() ? fallback : it->second);
  };

  // Features as the decoder computes them; dither (seeded, so that runs
  // repeat) keeps digital silence out of the log spectrum.
  step(12, QStringLiteral("Computing the features of the takes"));
  const QString features = m_work.filePath(QStringLiteral("features"));
  QDir().mkpath(features);
  const QString fileids = m_work.filePath(QStringLiteral("fileids"));
  runAll({{toolPath("sphinx_fe"),
           {QStringLiteral("-argfile"), base("feat.params"), QStringLiteral("-samprate"), QStringLiteral("16000"),
            QStringLiteral("-c"), fileids, QStringLiteral("-di"), m_work.filePath(QStringLiteral("audio")),
            QStringLiteral("-do"), features, QStringLiteral("-ei"), QStringLiteral("wav"), QStringLiteral("-eo"),
            QStringLiteral("mfc"), QStringLiteral("-mswav"), QStringLiteral("yes"), QStringLiteral("-dither"),
            QStringLiteral("yes"), QStringLiteral("-seed"), QStringLiteral("1")}}},
         QStringLiteral("sphinx_fe"));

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
      runAll({{toolPath("pocketsphinx_mdef_convert"), {QStringLiteral("-text"), base("mdef"), mdef}}},
             QStringLiteral("pocketsphinx_mdef_convert"));
    }
  }
  const QStringList common = {QStringLiteral("-moddeffn"), mdef, QStringLiteral("-ts2cbfn"),
                              QStringLiteral(".") + param("-model", "ptm") + QStringLiteral("."),
                              QStringLiteral("-meanfn"), base("means"), QStringLiteral("-varfn"), base("variances"),
                              QStringLiteral("-mixwfn"), mixw, QStringLiteral("-tmatfn"),
                              base("transition_matrices")};

  // Baum-Welch statistics, in parts run side by side.
  step(30, QStringLiteral("Aligning the takes with the model"));
  const int parts = static_cast<int>(std::clamp<std::size_t>(takes.size() * (1 + m_request.noisyCopies.size()) / 8, 1, std::max(1, QThread::idealThreadCount() / 2)));
  std::vector<std::pair<QString, QStringList>> bw;
  QStringList accumDirs;
  for (int part = 1; part <= parts; ++part) {
    const QString accum = m_work.filePath(QStringLiteral("accum%1").arg(part));
    QDir().mkpath(accum);
    accumDirs << accum;
    QStringList args = common;
    args << QStringLiteral("-feat") << param("-feat", "1s_c_d_dd") << QStringLiteral("-svspec")
         << param("-svspec", "0-12/13-25/26-38") << QStringLiteral("-cmn") << param("-cmn", "batch")
         << QStringLiteral("-agc") << param("-agc", "none") << QStringLiteral("-varnorm") << param("-varnorm", "no")
         << QStringLiteral("-dictfn") << m_work.filePath(QStringLiteral("dictionary")) << QStringLiteral("-fdictfn")
         << base("noisedict") << QStringLiteral("-ctlfn") << fileids << QStringLiteral("-lsnfn")
         << m_work.filePath(QStringLiteral("transcription")) << QStringLiteral("-cepdir") << features
         << QStringLiteral("-cepext") << QStringLiteral("mfc") << QStringLiteral("-accumdir") << accum
         << QStringLiteral("-part") << QString::number(part) << QStringLiteral("-npart") << QString::number(parts);
    bw.emplace_back(toolPath("bw"), args);
  }
  runAll(bw, QStringLiteral("bw"));

  step(75, QStringLiteral("Adapting the model"));
  const QString newDir = QString::fromStdString(m_newDir.string());
  const QString discarded = m_work.filePath(QStringLiteral("discarded"));
  QDir().mkpath(discarded);
  QStringList mapArgs = common;
  mapArgs << QStringLiteral("-accumdir") << accumDirs.join(QLatin1Char(',')) << QStringLiteral("-mapmeanfn")
          << newDir + QStringLiteral("/means") << QStringLiteral("-mapvarfn") << newDir + QStringLiteral("/variances")
          << QStringLiteral("-mapmixwfn") << discarded + QStringLiteral("/mixture_weights")
          << QStringLiteral("-maptmatfn") << discarded + QStringLiteral("/transition_matrices");
  runAll({{toolPath("map_adapt"), mapArgs}}, QStringLiteral("map_adapt"));
  killPoint("adapted");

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
           << " with its means and variances adapted by MAP to " << takes.size()
           << " takes of the user's voice; every other file is the original.\n";
  }
  killPoint("written");

  step(90, QStringLiteral("Checking the adapted model"));
  if (const auto problem = acousticModelProblem(m_newDir.string())) {
    fail(QStringLiteral("the adapted model is not usable: %1").arg(QString::fromStdString(problem->messageText())));
  }
  try {
    SpeechModelPaths paths = SpeechModelPaths::debianDefault();
    paths.acousticModelDir = m_newDir.string();
    if (!m_request.dictionaryPath.isEmpty()) paths.dictionaryPath = m_request.dictionaryPath.toStdString();
    RecognitionEngine engine(paths);
  } catch (const OrvimError& error) {
    fail(QStringLiteral("the recogniser cannot load the adapted model: %1").arg(QString::fromStdString(error.messageText())));
  }
  for (const auto& entry : fs::directory_iterator(m_newDir)) {
    if (!syncFile(entry.path().string())) fail(QStringLiteral("the adapted model cannot be saved"));
  }
  syncFile(m_newDir.string());
  killPoint("checked");

  checkCancelled();
  step(98, QStringLiteral("Putting the model in place"));
  putInPlace();
  if (m_progress) m_progress(100, QStringLiteral("Done"));
  m_outcome.message = QStringLiteral("The model is adapted to %1 and in place in %2.")
                          .arg(QString::fromStdString(takesText(takes.size())))
                          .arg(QString::fromStdString(out.string()));
}

// The new folder takes the destination's name in one step: exchanged with
// an old model (which is then removed), or renamed when there is none. At
// every instant the destination is one complete model.
void Run::putInPlace() {
  const fs::path out = fs::absolute(fs::path(m_request.outModelDir.toStdString())).lexically_normal();
  std::error_code ec;
  const bool old = fs::exists(fs::symlink_status(out, ec));
  if (!old) {
    if (std::rename(m_newDir.c_str(), out.c_str()) != 0) {
      fail(QStringLiteral("%1 cannot be put in place: %2").arg(QString::fromStdString(out.string()), QString::fromLocal8Bit(std::strerror(errno))));
    }
    m_newDir.clear();
  } else {
    if (::renameat2(AT_FDCWD, m_newDir.c_str(), AT_FDCWD, out.c_str(), RENAME_EXCHANGE) == 0) {
      // m_newDir now holds the old model.
      killPoint("exchanged");
      removeNewFolder();
    } else {
      // A file system without the exchange: the old model is renamed away
      // first, leaving an instant without a model (the standard one is used
      // then).
      const fs::path away = out.string() + ".old-" + std::to_string(::getpid());
      fs::remove_all(away, ec);
      if (std::rename(out.c_str(), away.c_str()) != 0 || std::rename(m_newDir.c_str(), out.c_str()) != 0) {
        const QString why = QString::fromLocal8Bit(std::strerror(errno));
        std::rename(away.c_str(), out.c_str());
        fail(QStringLiteral("%1 cannot be put in place: %2").arg(QString::fromStdString(out.string()), why));
      }
      m_newDir.clear();
      fs::remove_all(away, ec);
    }
  }
  syncFile(out.parent_path().string());
}

}  // namespace

QString missingAdaptationTools() {
  QStringList missing;
  QStringList packages;
  if (toolPath("sphinx_fe").isEmpty()) {
    missing << QStringLiteral("sphinx_fe");
    packages << QStringLiteral("sphinxbase-utils");
  }
  for (const char* tool : {"bw", "map_adapt"}) {
    if (toolPath(tool).isEmpty()) {
      missing << sphinxtrainDir() + QLatin1Char('/') + QLatin1String(tool);
      if (!packages.contains(QStringLiteral("sphinxtrain"))) packages << QStringLiteral("sphinxtrain");
    }
  }
  if (toolPath("pocketsphinx_mdef_convert").isEmpty()) {
    missing << QStringLiteral("pocketsphinx_mdef_convert");
    packages << QStringLiteral("pocketsphinx");
  }
  if (missing.isEmpty()) return {};
  return QStringLiteral(
             "Adapting the speech model needs sphinxtrain's programs, and %1 %2 not installed. "
             "Install the Debian package%3 %4 (sudo apt-get install %5) and try again.")
      .arg(missing.join(QStringLiteral(", ")), missing.size() == 1 ? QStringLiteral("is") : QStringLiteral("are"),
           packages.size() == 1 ? QString() : QStringLiteral("s"), packages.join(QStringLiteral(", ")),
           packages.join(QLatin1Char(' ')));
}

AdaptationOutcome adaptModel(const AdaptationRequest& request, const std::function<void(int, const QString&)>& progress,
                             const std::atomic<bool>* cancelled) {
  return Run(request, progress, cancelled)();
}

struct Adaptation::Worker {
  std::atomic<bool> cancelled{false};
  std::atomic<bool> done{false};
  QThread* thread = nullptr;
};

Adaptation::Adaptation(QObject* parent) : QObject(parent) {}

Adaptation::~Adaptation() {
  if (m_worker && m_worker->thread != nullptr) {
    m_worker->cancelled = true;
    m_worker->thread->wait();
    delete m_worker->thread;
  }
}

void Adaptation::start(const QString& takesDir, const QString& baseModelDir, const QString& outModelDir,
                       const QString& dictionaryPath) {
  start(AdaptationRequest{takesDir, baseModelDir, outModelDir, dictionaryPath});
}

void Adaptation::start(const AdaptationRequest& request) {
  if (isRunning()) return;
  if (m_worker && m_worker->thread != nullptr) {
    m_worker->thread->wait();
    delete m_worker->thread;
  }
  m_worker = std::make_unique<Worker>();
  Worker* worker = m_worker.get();
  worker->thread = QThread::create([this, worker, request] {
    const AdaptationOutcome outcome = adaptModel(
        request, [this](int percent, const QString& what) { emit progress(percent, what); }, &worker->cancelled);
    // Done before finished arrives, so that its handler may start again.
    worker->done = true;
    emit finished(outcome.ok, outcome.message);
  });
  worker->thread->start();
}

void Adaptation::cancel() {
  if (m_worker) m_worker->cancelled = true;
}

bool Adaptation::isRunning() const { return m_worker && !m_worker->done; }

}  // namespace orvim
