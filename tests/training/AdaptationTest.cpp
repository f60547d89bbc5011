// The adaptation end to end, through orvim-voice-training --adapt and the
// Adaptation object: synthesised takes of the training phrases, refusals of
// bad ones, the model switched atomically even when the program is killed,
// and cancelling.
#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <thread>

#include "speech/pocketsphinx/RecognitionEngine.h"
#include "speech/WavFileSource.h"
#include "tests/training/TakeAudio.h"
#include "tests/support/Synthesise.h"
#include "training/Adaptation.h"
#include "training/AdaptationTools.h"
#include "training/ModelFolderSwap.h"
#include "training/TakeCheck.h"
#include "training/TakeRecogniser.h"
#include "training/TakeSet.h"
#include "training/TrainingPhrases.h"
#include "training/UserModel.h"

namespace orvim {
namespace {

namespace fs = std::filesystem;
using namespace trainingtest;

// Reads the file byte for byte, so that equal strings mean equal files. A file that cannot be
// opened gives an empty string, not an error.
std::string readFile(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// The standard model the build places beside the programs.
const std::string kProgramDir = ORVIM_PROGRAM_DIR;
// Written over the README of the copied model. That model's other files are the standard model's
// own, so this text is what tells it from the standard one.
const std::string kOldMarker = "the model in use before\n";
// Where the recogniser's opinion of the takes is not what is tested.
const QString kNoHearing = QStringLiteral("--no-hearing-check");

// The exit code says something only when the program ended by itself. For a killed one, look at
// crashed. Output and errors are kept apart, because the refusals are looked for in the errors
// alone.
struct ProgramRun {
  int exitCode = -1;
  bool crashed = false;
  std::string out;
  std::string err;
};

// Takes of the first phrases of the training set, by two synthetic voices.
void makeTakes(const std::string& folder, std::size_t count) {
  std::vector<Take> takes;
  const auto& phrases = trainingPhrases();
  // The voices alternate: takes 0, 2, 4 and 6 are espeak-ng's, takes 1, 3, 5 and 7 flite's. A
  // count above the number of phrases starts again from the first phrase.
  for (std::size_t i = 0; i < count; ++i) {
    const std::string& phrase = phrases[i % phrases.size()];
    const std::string wav = speechtest::synthesise(folder, i % 2 ? "flite" : "espeak-ng", i % 2 ? "slt" : "en-us",
                                                   phrase);
    // Only the file name goes into the list, without its folder, so the whole folder can be copied
    // elsewhere and its list still holds.
    takes.push_back({fs::path(wav).filename().string(), phrase});
  }
  writeTakes(folder, takes);
}

// Each test gets a temporary folder with its own copy of the takes and a model to replace,
// data/model. adapt() runs the program on these two, and the test then asks whether the old model
// or a complete new one is in place and whether anything was left beside it. The synthesised takes
// are shared by the tests of a suite and are only read.
class Adapting : public ::testing::Test {
protected:
  // Synthesis is slow, so it is done once for a suite. The suites derived from this class inherit
  // the function, and each makes its takes anew.
  static void SetUpTestSuite() {
    takeFolder = new QTemporaryDir;
    makeTakes(takeFolder->path().toStdString(), 8);
  }
  // The derived suites share this pointer. Each suite frees its own folder here, before the next
  // one sets the pointer again.
  static void TearDownTestSuite() {
    delete takeFolder;
    takeFolder = nullptr;
  }
  void SetUp() override {
    // A fatal failure here keeps the test body from running, so no test works on an invalid
    // folder.
    ASSERT_TRUE(dir.isValid());
    // The copy lets a test overwrite or delete takes without touching what later tests start from.
    fs::copy(takesDir(), work("takes"));
    // An older model in place, to see that it stays until a new one is ready.
    fs::create_directories(work("data"));
    // A copy of the standard model is complete and loads, so expectCompleteModelInPlace() also
    // holds while the old model is still in use. The folder above it must exist first, as the copy
    // creates only the last one.
    fs::copy(standardModel(kProgramDir).acousticModelDir, model());
    // Truncating replaces the whole README, which oldModelInPlace() later compares in full, the
    // line end included.
    std::ofstream(model() / "README", std::ios::trunc) << kOldMarker;
    oldMeans = readFile(model() / "means");
  }
  // The suite's shared takes, as they were synthesised. The copy that a test may spoil is
  // work("takes").
  static std::string takesDir() { return takeFolder->path().toStdString(); }
  fs::path work(const char* name) const { return fs::path(dir.path().toStdString()) / name; }
  fs::path model() const { return work("data") / "model"; }

  // Runs the program to its end and returns what it left. The extra arguments follow the two
  // folders. A negative killAfterMs means no kill; otherwise the program is killed if it is still
  // running after that many milliseconds, and a run that ends sooner counts as an ordinary one.
  ProgramRun adapt(const QStringList& extra = {}, const QProcessEnvironment& env = QProcessEnvironment::systemEnvironment(),
            int killAfterMs = -1) {
    QProcess p;
    p.setProcessEnvironment(env);
    QStringList args = {QStringLiteral("--adapt"), QString::fromStdString(work("takes").string()),
                        QStringLiteral("--out"), QString::fromStdString(model().string())};
    p.start(QStringLiteral(ORVIM_TRAINING_PROGRAM), args + extra);
    EXPECT_TRUE(p.waitForStarted());
    if (killAfterMs >= 0 && !p.waitForFinished(killAfterMs)) p.kill();
    // waitForFinished() returns false for a process that has already ended, so it is asked only
    // while one is running. After a kill this wait is still needed: the exit status is known only
    // once the process has gone.
    if (p.state() != QProcess::NotRunning) {
      EXPECT_TRUE(p.waitForFinished(120000));
    }
    return {p.exitCode(), p.exitStatus() == QProcess::CrashExit, p.readAllStandardOutput().toStdString(),
            p.readAllStandardError().toStdString()};
  }
  // The model in place is complete, and the calculator takes it.
  void expectCompleteModelInPlace() {
    // Two views of the same folder: the check of the model's files, and the choice the calculator
    // makes at its start, which must be this folder with no problem reported.
    EXPECT_EQ(acousticModelProblem(model().string()), std::nullopt);
    std::optional<OrvimError> problem;
    EXPECT_EQ(SpeechModelPaths::forProgram(kProgramDir, model().string(), &problem).acousticModelDir, model().string());
    EXPECT_FALSE(problem.has_value()) << problem->messageText();
  }
  // Its marker and its means: no file of a new model has reached it.
  bool oldModelInPlace() {
    // Both files must be the old ones. A test that expects false is therefore content when either
    // has changed.
    return readFile(model() / "README") == kOldMarker && readFile(model() / "means") == oldMeans;
  }
  std::vector<std::string> besideTheModel() {
    // The order of a directory listing is not defined. The tests compare the result with the
    // single name "model", so any work folder left behind shows, whatever its name.
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(work("data"))) names.push_back(e.path().filename().string());
    return names;
  }

  // A pointer, so that the folder is removed when the suite ends and not at the exit of the
  // program. The folder below belongs to one test and goes with it.
  static QTemporaryDir* takeFolder;
  QTemporaryDir dir;
  std::string oldMeans;
};
QTemporaryDir* Adapting::takeFolder = nullptr;

TEST_F(Adapting, WritesAnAdaptedModelThatTheEngineLoadsAndThatHearsTheTakes) {
  const ProgramRun run = adapt({kNoHearing});
  ASSERT_EQ(run.exitCode, 0) << run.err;
  EXPECT_NE(run.out.find("adapted to 8 takes"), std::string::npos) << run.out;
  expectCompleteModelInPlace();
  // The new model was put together and exchanged without leaving a folder of its own beside it.
  EXPECT_EQ(besideTheModel(), std::vector<std::string>{"model"});
  const fs::path base = standardModel(kProgramDir).acousticModelDir;
  // New means and variances; the rest is the base model's.
  EXPECT_NE(readFile(model() / "means"), readFile(base / "means"));
  EXPECT_NE(readFile(model() / "variances"), readFile(base / "variances"));
  for (const char* same : {"mdef", "sendump", "transition_matrices", "feat.params", "noisedict"}) {
    EXPECT_EQ(readFile(model() / same), readFile(base / same)) << same;
  }
  // The adapted recogniser hears the takes it was adapted on at least as
  // well as the standard one.
  SpeechModelPaths adapted = standardModel(kProgramDir);
  // Only the acoustic model differs between the two sets of paths, so a difference in what is
  // heard comes from the adaptation.
  adapted.acousticModelDir = model().string();
  // Counts the takes heard as their phrase: heardInstead() gives a value only for a take heard
  // otherwise. With 8 takes and 2 of them misheard the count is 6.
  const auto right = [](const SpeechModelPaths& model, int* count) {
    TakeRecogniser recogniser(model, kProgramDir + "/g.xml");
    for (const Take& t : readTakes(takesDir())) {
      *count += !heardInstead(recogniser, WavFileSource::readAll(takesDir() + "/" + t.wav), t.phrase).has_value();
    }
  };
  int rightBefore = 0, rightAfter = 0;
  // The two models are tried at the same time to save time. Each call makes its own recogniser and
  // writes to its own counter, and the counters are compared only after the join.
  std::thread first(right, standardModel(kProgramDir), &rightBefore);
  right(adapted, &rightAfter);
  first.join();
  // Equal counts are enough, as the standard model may already hear each take rightly. The second
  // check keeps 0 against 0 from passing.
  EXPECT_GE(rightAfter, rightBefore);
  EXPECT_GT(rightAfter, 0);
}

TEST_F(Adapting, AdaptsFromTheStandardModelAndNeverFromTheUsersOwn) {
  ASSERT_EQ(adapt({kNoHearing}).exitCode, 0);
  // Kept in memory, since the second run replaces the file.
  const std::string first = readFile(model() / "means");
  // Again with the same takes: the same result, not an adaptation of the
  // first one.
  const ProgramRun again = adapt({kNoHearing});
  ASSERT_EQ(again.exitCode, 0) << again.err;
  EXPECT_EQ(readFile(model() / "means"), first);
  // By now the model in place is an adapted one. Naming it as the base as well as the output must
  // be refused, or adaptations would pile up on each other.
  const ProgramRun onItself = adapt({kNoHearing, QStringLiteral("--base"), QString::fromStdString(model().string())});
  EXPECT_EQ(onItself.exitCode, 1);
  EXPECT_NE(onItself.err.find("cannot replace the model it is adapted from"), std::string::npos) << onItself.err;
}

TEST_F(Adapting, WithNoiseSuppressionAdaptsOnTheSuppressedTakes) {
  // Noisy takes, so that suppressing the noise changes what is adapted on.
  for (const Take& t : readTakes(work("takes").string())) {
    // The noise goes into the test's own copies of the takes. Both runs below adapt on these same
    // files, so only --denoise can make their means differ.
    const std::string wav = (work("takes") / t.wav).string();
    std::vector<std::int16_t> s = WavFileSource::readAll(wav);
    // A hundredth of a second more than the take, 160 samples at 16 kHz, so that rounding cannot
    // leave the hiss shorter than the speech: 48000 samples ask for 3.01 s.
    const std::vector<std::int16_t> hiss = noise(static_cast<double>(s.size()) / 16000.0 + 0.01, -40.0);
    // The sum of two 16-bit samples is an int and cannot overflow. It is limited before it is
    // narrowed: 30000 + 5000 becomes 32767 instead of wrapping round to a negative value.
    for (std::size_t i = 0; i < s.size(); ++i) s[i] = static_cast<std::int16_t>(std::clamp(s[i] + hiss[i], -32768, 32767));
    writeWav(wav, s);
  }
  ASSERT_EQ(adapt({kNoHearing}).exitCode, 0);
  const std::string asRecorded = readFile(model() / "means");
  const ProgramRun suppressed = adapt({kNoHearing, QStringLiteral("--denoise")});
  ASSERT_EQ(suppressed.exitCode, 0) << suppressed.err;
  expectCompleteModelInPlace();
  EXPECT_NE(readFile(model() / "means"), asRecorded);
}

TEST_F(Adapting, ATakeHeardAsAnotherPhraseIsOnlyWarnedAboutAndKept) {
  // The first take (espeak-ng's "toggle") listed as "exit".
  std::vector<Take> takes = readTakes(work("takes").string());
  // The warning expected below names this phrase, so the test stops here if the training set comes
  // to begin with another.
  ASSERT_EQ(takes[0].phrase, "toggle");
  takes[0].phrase = "exit";
  writeTakes(work("takes").string(), takes);
  // The one run of the program here without --no-hearing-check whose warnings are read: the
  // recogniser's opinion is what is tested.
  const ProgramRun run = adapt();
  EXPECT_EQ(run.exitCode, 0) << run.err;
  EXPECT_NE(run.err.find(takes[0].wav + ": warning: the recogniser heard \"toggle\" instead of \"exit\"; the take is kept"),
            std::string::npos)
      << run.err;
  // The wrongly listed take did not hold up the adaptation: the new model has replaced the old.
  EXPECT_FALSE(oldModelInPlace());
}

// One way to make an adaptation fail, and what the program must say of it.
struct Refusal {
  // Becomes part of the test's name, so it must be unique in the table and made of letters, digits
  // and underscores.
  const char* name;
  // Spoils the takes folder (or the environment).
  std::function<void(const fs::path& takes, QProcessEnvironment& env)> spoil;
  // Each of these must occur somewhere in the program's error output, in any order.
  std::vector<std::string> says;
};

// The second take replaced by other audio, made from it or anew.
std::function<void(const fs::path&, QProcessEnvironment&)> secondTakeIs(
    std::vector<std::int16_t> (*audio)(std::vector<std::int16_t> take)) {
  // The audio function is a plain function pointer, so the lambdas given for it cannot capture
  // anything. It receives the old samples and may ignore them.
  return [audio](const fs::path& takes, QProcessEnvironment&) {
    const std::string wav = (takes / readTakes(takes.string())[1].wav).string();
    writeWav(wav, audio(WavFileSource::readAll(wav)));
  };
}

// sphinxtrain's folder with its bw, and a map_adapt that runs the real one
// and then spoils the adapted means it wrote (the floats of NaN, with the
// checksum made to fit them, or one bit flipped under the old checksum).
std::function<void(const fs::path&, QProcessEnvironment&)> mapAdaptSpoilsMeans(const char* how) {
  return [how](const fs::path& takes, QProcessEnvironment& env) {
    // Beside the takes, inside the test's temporary folder, so the false tools are removed with
    // it.
    const fs::path tools = takes.parent_path() / "sphinxtrain";
    fs::create_directories(tools);
    fs::create_symlink(std::string(kSphinxtrainDir) + "/bw", tools / "bw");
    const fs::path spoil = tools / "spoil.py";
    // The data begin after the 7 bytes of "endhdr\n" and one 4-byte word. "flip" changes the
    // lowest bit of the middle byte and leaves the checksum alone. Otherwise the number of streams
    // gives the place of the first float: with one stream it is 12 + 4 + 4 = 20 bytes into the
    // data. The floats up to the last word become NaN, and the checksum, a 32-bit sum rotated left
    // by 20 before each word is added, is worked out again and stored in that last word.
    std::ofstream(spoil) << "import struct, sys\n"
                            "path, how = sys.argv[1], sys.argv[2]\n"
                            "b = bytearray(open(path, 'rb').read())\n"
                            "at = b.index(b'endhdr\\n') + 7 + 4\n"
                            "n = (len(b) - at) // 4 - 1\n"
                            "if how == 'flip':\n"
                            "    b[len(b) // 2] ^= 1\n"
                            "else:\n"
                            "    streams = struct.unpack_from('<I', b, at + 4)[0]\n"
                            "    first = at + 12 + 4 * streams + 4\n"
                            "    for i in range(first, len(b) - 4, 4): struct.pack_into('<f', b, i, float('nan'))\n"
                            "    s = 0\n"
                            "    for i in range(at, len(b) - 4, 4):\n"
                            "        s = (((s << 20) | (s >> 12)) + struct.unpack_from('<I', b, i)[0]) & 0xffffffff\n"
                            "    struct.pack_into('<I', b, len(b) - 4, s)\n"
                            "open(path, 'wb').write(bytes(b))\n";
    // The real tool gets the arguments unchanged, and its failure is passed on. The loop then
    // takes the argument after -mapmeanfn as the file to spoil, and exec makes the script's exit
    // status that of the wrapper.
    const fs::path wrapper = tools / "map_adapt";
    std::ofstream(wrapper) << "#!/bin/sh\n"
                           << kSphinxtrainDir << "/map_adapt \"$@\" || exit $?\n"
                           << "while [ $# -gt 0 ]; do [ \"$1\" = -mapmeanfn ] && means=$2; shift; done\n"
                           << "exec python3 " << spoil.string() << " \"$means\" " << how << "\n";
    // A file written through a stream is not executable, and the program has to start this one as
    // a tool.
    fs::permissions(wrapper, fs::perms::owner_all);
    env.insert("ORVIM_SPHINXTRAIN_DIR", QString::fromStdString(tools.string()));
  };
}

// A map_adapt that logs a great deal, its error among it, then fails.
void mapAdaptFailsAfterALongLog(const fs::path& takes, QProcessEnvironment& env) {
  const fs::path tools = takes.parent_path() / "sphinxtrain";
  fs::create_directories(tools);
  fs::create_symlink(std::string(kSphinxtrainDir) + "/bw", tools / "bw");
  const fs::path wrapper = tools / "map_adapt";
  // The error is neither the first line nor the last, so it has to be picked out of the log. The
  // 200 lines before it come to more than 8000 bytes, far over the 1000 that the test allows the
  // program's own message.
  std::ofstream(wrapper) << "#!/bin/sh\n"
                            "i=0; while [ $i -lt 200 ]; do echo \"INFO: step $i of the adaptation, all is well\"; i=$((i+1)); done\n"
                            "echo 'ERROR: \"main.c\", line 42: Unable to open the accumulated counts'\n"
                            "echo 'INFO: cleaning up'\n"
                            "exit 1\n";
  fs::permissions(wrapper, fs::perms::owner_all);
  env.insert("ORVIM_SPHINXTRAIN_DIR", QString::fromStdString(tools.string()));
}

// A map_adapt that hangs: silent for ever, or logging for ever (as bw
// retrying its writes on a full disk).
std::function<void(const fs::path&, QProcessEnvironment&)> mapAdaptHangs(const char* body) {
  return [body](const fs::path& takes, QProcessEnvironment& env) {
    const fs::path tools = takes.parent_path() / "sphinxtrain";
    fs::create_directories(tools);
    fs::create_symlink(std::string(kSphinxtrainDir) + "/bw", tools / "bw");
    std::ofstream(tools / "map_adapt") << "#!/bin/sh\n" << body << "\n";
    fs::permissions(tools / "map_adapt", fs::perms::owner_all);
    env.insert("ORVIM_SPHINXTRAIN_DIR", QString::fromStdString(tools.string()));
    // Short limits keep the test quick and tell the two hangs apart. A silent tool reaches the 2 s
    // without output first; one that writes every 0.2 s does not, and is stopped by the 6 s for
    // the whole step.
    env.insert("ORVIM_TOOL_QUIET_SECONDS", "2");
    env.insert("ORVIM_TOOL_STEP_SECONDS", "6");
  };
}

// The rows cover tools that hang, fail or write bad means, takes with bad audio, a bad or absent
// list, and tools not installed. The exec before sleep replaces the shell, so that stopping the
// tool stops the sleep itself. The malformed line is the ninth because the list already holds the
// eight takes of the suite.
const Refusal kRefusals[] = {
    {"ToolSilentForEver", mapAdaptHangs("exec sleep 600"),
     {"map_adapt stopped answering (nothing from it for 2 s) and was stopped"}},
    {"ToolLoggingForEver", mapAdaptHangs("while :; do echo 'ERROR: write failed, retrying'; sleep 0.2; done"),
     {"map_adapt ran for more than 6 s and was stopped"}},
    {"ToolFailingAfterALongLog", mapAdaptFailsAfterALongLog,
     {"map_adapt stopped with an error: ERROR: \"main.c\", line 42: Unable to open the accumulated counts. The model in use is unchanged."}},
    {"AdaptedMeansOfNaN", mapAdaptSpoilsMeans("nan"), {"the adapted model is not usable", "means holds a number that is not finite"}},
    {"AdaptedMeansFailingTheirChecksum", mapAdaptSpoilsMeans("flip"),
     {"the adapted model is not usable", "means fails its checksum"}},
    {"SilentTake", secondTakeIs([](std::vector<std::int16_t>) { return noise(3.0, -75.0); }),
     {": refused: The take is silent"}},
    {"ClippedTake", secondTakeIs([](std::vector<std::int16_t> take) { return scaled(take, 14.0); }),
     {": refused: The take is clipped"}},
    {"TooShortTake", secondTakeIs([](std::vector<std::int16_t>) { return sine(0.1, 200.0, 0.3); }),
     {": refused: The take is far too short"}},
    {"TooLongTake",
     secondTakeIs([](std::vector<std::int16_t> take) {
       // The quiet noise is added after the speech, so the take keeps its level and only its
       // length is at fault.
       const std::vector<std::int16_t> room = noise(19.0, -70.0);
       take.insert(take.end(), room.begin(), room.end());
       return take;
     }),
     {": refused: The take is far too long"}},
    {"PhraseNotOfTheGrammar",
     [](const fs::path& takes, QProcessEnvironment&) {
       // The list is read and written back whole, so the audio and the other lines stay valid and
       // the phrase alone is refused.
       auto list = readTakes(takes.string());
       list[1].phrase = "twelve twelve";
       writeTakes(takes.string(), list);
     },
     {": refused: the phrase \"twelve twelve\" is not a phrase of the grammar"}},
    {"MalformedList",
     [](const fs::path& takes, QProcessEnvironment&) { std::ofstream(takes / "takes.tsv", std::ios::app) << "x.wav\n"; },
     {"takes.tsv line 9: no tab"}},
    {"NoList", [](const fs::path& takes, QProcessEnvironment&) { fs::remove(takes / "takes.tsv"); },
     {"takes.tsv cannot be read"}},
    {"SphinxtrainMissing",
     [](const fs::path&, QProcessEnvironment& env) { env.insert("ORVIM_SPHINXTRAIN_DIR", "/nonexistent"); },
     {"/nonexistent/bw", "Install the Debian package sphinxtrain"}},
    {"FeatureProgramMissing", [](const fs::path&, QProcessEnvironment& env) { env.insert("PATH", "/nonexistent"); },
     {"sphinx_fe", "sphinxbase-utils"}},
};

// Found by GoogleTest through the namespace of Refusal. Without it a failure would print the bytes
// of the struct instead of its name.
void PrintTo(const Refusal& r, std::ostream* os) { *os << r.name; }

// Adapting is already a Test, so only the parameter interface is added. TestWithParam would bring
// in a second Test base.
class Refused : public Adapting, public ::testing::WithParamInterface<Refusal> {};

TEST_P(Refused, ExitsWithTheReasonAndLeavesTheModelInUse) {
  const Refusal& r = GetParam();
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  // Runs after SetUp() has copied the takes and before the program starts. Changes to env reach
  // only the program, not the test's own process.
  r.spoil(work("takes"), env);
  // Leaving out the hearing check does not turn off the checks of level, length and phrase that
  // several rows rely on.
  const ProgramRun run = adapt({kNoHearing}, env);
  EXPECT_EQ(run.exitCode, 1) << run.err;
  for (const auto& text : r.says) EXPECT_NE(run.err.find(text), std::string::npos) << run.err;
  // The reason, not the tools' logs: a few lines at most.
  EXPECT_LT(run.err.size(), 1000u) << run.err;
  EXPECT_TRUE(oldModelInPlace());
  EXPECT_EQ(besideTheModel(), std::vector<std::string>{"model"});
}

INSTANTIATE_TEST_SUITE_P(Adapt, Refused, ::testing::ValuesIn(kRefusals),
                         [](const ::testing::TestParamInfo<Refusal>& param) { return std::string(param.param.name); });

// Started directly, since adapt() would add the missing --out. Wrong usage exits with 2, where a
// refused adaptation exits with 1.
TEST_F(Adapting, ArgumentsMissingShowTheUsage) {
  QProcess p;
  p.start(QStringLiteral(ORVIM_TRAINING_PROGRAM), {QStringLiteral("--adapt"), QStringLiteral("somewhere")});
  ASSERT_TRUE(p.waitForFinished(30000));
  EXPECT_EQ(p.exitCode(), 2);
  const std::string err = p.readAllStandardError().toStdString();
  EXPECT_NE(err.find("both --adapt and --out are needed"), std::string::npos) << err;
  EXPECT_NE(err.find("only warned about and kept"), std::string::npos) << err;
}

TEST(TrainingProgram, ListsThePhrasesToRead) {
  QProcess p;
  p.start(QStringLiteral(ORVIM_TRAINING_PROGRAM), {QStringLiteral("--phrases")});
  ASSERT_TRUE(p.waitForFinished(30000));
  EXPECT_EQ(p.exitCode(), 0);
  std::string expected;
  // The whole output is compared, so the order counts, and so does the line end after the last
  // phrase.
  for (const auto& phrase : trainingPhrases()) expected += phrase + "\n";
  EXPECT_EQ(p.readAllStandardOutput().toStdString(), expected);
}

// Killed at each step of writing and putting the model in place: before the
// switch the old model is whole and in use, after it the new one; either
// way a later adaptation clears what the killed one left.
struct KillPoint {
  // Passed to the program in ORVIM_TRAINING_KILL_AT, and also the name of the test case.
  const char* at;
  bool newModelInPlace;
};

void PrintTo(const KillPoint& k, std::ostream* os) { *os << k.at; }

class KilledAt : public Adapting, public ::testing::WithParamInterface<KillPoint> {};

TEST_P(KilledAt, LeavesOneCompleteModelInUse) {
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert("ORVIM_TRAINING_KILL_AT", GetParam().at);
  const ProgramRun killed = adapt({kNoHearing}, env);
  // Shows that the kill point was reached. A program that did not know the name would end
  // normally, and the checks below would prove nothing.
  ASSERT_TRUE(killed.crashed) << killed.err;
  expectCompleteModelInPlace();
  // One comparison for both sides of the switch: for "written" the old model must be untouched,
  // for "exchanged" it must be gone.
  EXPECT_EQ(oldModelInPlace(), !GetParam().newModelInPlace);
  // Without the kill point in its environment, so this run goes through to the end. Only after it
  // must the folder hold nothing but the model.
  const ProgramRun again = adapt({kNoHearing});
  ASSERT_EQ(again.exitCode, 0) << again.err;
  expectCompleteModelInPlace();
  EXPECT_FALSE(oldModelInPlace());
  EXPECT_EQ(besideTheModel(), std::vector<std::string>{"model"});
}

INSTANTIATE_TEST_SUITE_P(Adapt, KilledAt,
                         ::testing::Values(KillPoint{"adapted", false}, KillPoint{"written", false},
                                           KillPoint{"checked", false}, KillPoint{"exchanged", true}),
                         [](const ::testing::TestParamInfo<KillPoint>& param) { return std::string(param.param.at); });

TEST_F(Adapting, KilledAtAnyMomentLeavesOneCompleteModelInUse) {
  // Killed from outside at points through a whole run: the take checks, the
  // children, the writing and the switch.
  QElapsedTimer whole;
  // The length of one undisturbed run sets the moments of the kills: if it takes 4000 ms, they
  // come after 400 ms up to 3800 ms. That run also puts a new model in place, so the loop asks
  // only for a complete model, not for the old one.
  whole.start();
  ASSERT_EQ(adapt({kNoHearing}).exitCode, 0);
  const auto ms = static_cast<double>(whole.elapsed());
  for (const double share : {0.1, 0.3, 0.5, 0.7, 0.8, 0.9, 0.95}) {
    // Whether the kill struck is not checked, as a faster run may end before its moment. The model
    // must be complete in either case.
    adapt({kNoHearing}, QProcessEnvironment::systemEnvironment(), static_cast<int>(share * ms));
    SCOPED_TRACE(share);
    expectCompleteModelInPlace();
  }
}

TEST_F(Adapting, CancelledWhileAligningLeavesTheModelInUseAndNoFolder) {
  Adaptation adaptation;
  // Made before start(), so that no signal is missed. Its wait() runs the event loop in which the
  // adaptation goes on.
  QSignalSpy finished(&adaptation, &Adaptation::finished);
  std::vector<int> percents;
  QObject::connect(&adaptation, &Adaptation::progress, [&](int percent, const QString& step) {
    percents.push_back(percent);
    // Cancels from inside the progress signal, so the object must bear cancel() while it is still
    // reporting a step.
    if (step.startsWith(QStringLiteral("Aligning"))) adaptation.cancel();
  });
  adaptation.start(QString::fromStdString(work("takes").string()),
                   QString::fromStdString(standardModel(kProgramDir).acousticModelDir),
                   QString::fromStdString(model().string()));
  EXPECT_TRUE(adaptation.isRunning());
  ASSERT_TRUE(finished.wait(60000));
  EXPECT_FALSE(adaptation.isRunning());
  // The first argument of finished tells whether a model was put in place, the second is the
  // message for the user.
  EXPECT_FALSE(finished[0][0].toBool());
  EXPECT_TRUE(finished[0][1].toString().contains(QStringLiteral("cancelled"))) << finished[0][1].toString().toStdString();
  // Equal neighbours are allowed: the progress may stand still but not go back.
  EXPECT_TRUE(std::is_sorted(percents.begin(), percents.end()));
  EXPECT_TRUE(oldModelInPlace());
  EXPECT_EQ(besideTheModel(), std::vector<std::string>{"model"});
}

// A second adaptation into the same folder while one runs is refused with
// the reason; the first is left to finish and puts its model in place.
TEST_F(Adapting, ASecondAdaptationIntoTheSameFolderIsRefusedAndTheFirstFinishes) {
  Adaptation adaptation;
  QSignalSpy finished(&adaptation, &Adaptation::finished);
  // Empty until the second run has been made. This also keeps later "Aligning" reports from
  // starting a third.
  std::optional<ProgramRun> second;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  // Set only for the second program, which so keeps its work files in the test's folder and not in
  // the temporary folder of the first.
  env.insert("TMPDIR", QString::fromStdString(work("takes").parent_path().string()));
  QObject::connect(&adaptation, &Adaptation::progress, [&](int, const QString& step) {
    // adapt() returns only when the second program has ended, and the first adaptation's signal
    // waits for it. The two therefore overlap for certain, whatever the speed of the machine.
    if (!second && step.startsWith(QStringLiteral("Aligning"))) second = adapt({kNoHearing}, env);
  });
  adaptation.start(QString::fromStdString(work("takes").string()),
                   QString::fromStdString(standardModel(kProgramDir).acousticModelDir),
                   QString::fromStdString(model().string()));
  ASSERT_TRUE(finished.wait(120000));
  ASSERT_TRUE(second.has_value());
  EXPECT_EQ(second->exitCode, 1) << second->err;
  EXPECT_NE(second->err.find("another adaptation into " + work("data").string() + " is running"), std::string::npos)
      << second->err;
  EXPECT_TRUE(finished[0][0].toBool()) << finished[0][1].toString().toStdString();
  expectCompleteModelInPlace();
  EXPECT_FALSE(oldModelInPlace());
  EXPECT_EQ(besideTheModel(), std::vector<std::string>{"model"});
}

// The work folders killed adaptations left in the temporary folder are
// removed by the next run; one another run holds, or one made a moment ago,
// is not.
TEST_F(Adapting, WorkFoldersOfKilledRunsAreRemovedAndOthersKept) {
  const fs::path tmp = work("tmp");
  // Three cases: old and held by nobody, old but locked, and new without a lock. Only the first
  // may be removed.
  for (const char* name : {"orvim-adapt-killed", "orvim-adapt-running", "orvim-adapt-young"}) {
    fs::create_directories(tmp / name / "audio");
    std::ofstream(tmp / name / "audio" / "t00001.wav") << "RIFF";
  }
  const auto old = fs::file_time_type::clock::now() - std::chrono::hours(2);
  // The times are set after the folders are filled, because creating an entry in a folder renews
  // its modification time.
  fs::last_write_time(tmp / "orvim-adapt-killed", old);
  fs::last_write_time(tmp / "orvim-adapt-running", old);
  // Held by the test's process until the end of the test, in the place of a running adaptation.
  const FolderLock running(tmp / "orvim-adapt-running");
  ASSERT_TRUE(running.held());
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert("TMPDIR", QString::fromStdString(tmp.string()));
  EXPECT_EQ(adapt({kNoHearing}, env).exitCode, 0);
  std::vector<std::string> left;
  // The run's own work folder was made here too, so the list also shows that it cleared up after
  // itself.
  for (const auto& e : fs::directory_iterator(tmp)) left.push_back(e.path().filename().string());
  std::sort(left.begin(), left.end());
  EXPECT_EQ(left, (std::vector<std::string>{"orvim-adapt-running", "orvim-adapt-young"}));
}

TEST_F(Adapting, InAWindowReportsProgressAndPutsTheModelInPlace) {
  Adaptation adaptation;
  QSignalSpy finished(&adaptation, &Adaptation::finished);
  QSignalSpy progress(&adaptation, &Adaptation::progress);
  adaptation.start(QString::fromStdString(work("takes").string()),
                   QString::fromStdString(standardModel(kProgramDir).acousticModelDir),
                   QString::fromStdString(model().string()));
  ASSERT_TRUE(finished.wait(60000));
  EXPECT_TRUE(finished[0][0].toBool()) << finished[0][1].toString().toStdString();
  ASSERT_FALSE(progress.isEmpty());
  // The last report must be the full 100, so that a progress bar does not stop short when the
  // adaptation has succeeded.
  EXPECT_EQ(progress.last()[0].toInt(), 100);
  expectCompleteModelInPlace();
  EXPECT_FALSE(oldModelInPlace());
}

TEST_F(Adapting, ABadTakeIsRefusedByTheLibraryToo) {
  // The third take is overwritten with very faint noise. It lasts 2 s, so that it is refused for
  // its level and not for its length.
  writeWav((work("takes") / readTakes(work("takes").string())[2].wav).string(), noise(2.0, -80.0));
  // A direct call that returns its outcome, with no program and no signals between. The message
  // must name the file, give the reason and say that the model in use is unchanged.
  const AdaptationOutcome outcome =
      adaptModel({QString::fromStdString(work("takes").string()),
                  QString::fromStdString(standardModel(kProgramDir).acousticModelDir),
                  QString::fromStdString(model().string()), {}});
  EXPECT_FALSE(outcome.ok);
  EXPECT_TRUE(outcome.message.contains(QString::fromStdString(readTakes(work("takes").string())[2].wav)));
  EXPECT_TRUE(outcome.message.contains(QStringLiteral("silent"))) << outcome.message.toStdString();
  EXPECT_TRUE(outcome.message.contains(QStringLiteral("The model in use is unchanged")));
  EXPECT_TRUE(oldModelInPlace());
}

}  // namespace
}  // namespace orvim
