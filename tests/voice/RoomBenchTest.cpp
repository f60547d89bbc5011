// voice-room-bench: how recognitions in a long session are matched to the
// commands spoken in it, and the benchmark run end to end on sessions made of
// the clips of tools/make-test-audio laid over a quiet room.

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "bench/voice/BenchSupport.h"
#include "speech/WavFileSource.h"

namespace orvim {
namespace {

namespace fs = std::filesystem;
using bench::CommandVerdict;
using bench::HeardPhrase;
using bench::SpokenCommand;

// Index-parallel tables: commandOf has one entry per heard phrase, giving the index of the command
// it answers or -1 for none, and verdicts has one entry per command. A phrase marked -1 is counted
// in spurious.
struct JudgeCase {
  const char* name;
  std::vector<SpokenCommand> commands;
  std::vector<HeardPhrase> heard;
  std::vector<int> commandOf;
  std::vector<CommandVerdict> verdicts;
  int spurious;
};

// An expected text of several phrases ("|" between them) is judged by the
// commands its phrases run in turn, as the recognitions of one breath are.
TEST(BenchPhrases, ExpectedPhrasesAreJudgedByTheCommandsTheyRun) {
  const auto expected = bench::actionsOf(bench::splitPhrases("two|to the power of|three equals"));
  EXPECT_EQ(expected, bench::actionsOf({"two", "to the power of", "three equals"}));
  // Grouping may differ as long as the actions run are the same: "three equals" in one phrase and
  // "three", "equals" in two compare equal, since actions are compared and not words.
  EXPECT_EQ(expected, bench::actionsOf({"two", "to the power of", "three", "equals"}));
  // The same words as one phrase run no power: "to the power of" acts only
  // as a phrase of its own.
  EXPECT_NE(expected, bench::actionsOf({"two to the power of three equals"}));
  // A text without a separator comes back as a single phrase, so plain entries need no special
  // case.
  EXPECT_EQ(bench::splitPhrases("AC"), std::vector<std::string>{"AC"});
  EXPECT_EQ(bench::joinPhrases(bench::splitPhrases("five zero|percent")), "five zero|percent");
}

TEST(RoomBenchJudge, MatchesRecognitionsToTheCommandsSpoken) {
  const CommandVerdict R = CommandVerdict::Right, W = CommandVerdict::Wrong, M = CommandVerdict::Missed;
  // Times are start and end in seconds. A phrase after a command is measured from the command's
  // end to its own start: 4.4 - 3.0 = 1.4 s still answers it, 4.6 - 3.0 = 1.6 s does not, which
  // leaves the command missed and the phrase spurious. In "overlapping two", the phrase 1.8 to 3.9
  // shares 0.2 s with the first command and 1.7 s with the second, so it goes to the second.
  const std::vector<JudgeCase> cases = {
      {"overlapping the span", {{2.0, 3.0, "exit"}}, {{1.6, 2.9, "exit"}}, {0}, {R}, 0},
      {"following within 1.5 s", {{2.0, 3.0, "exit"}}, {{4.4, 4.9, "exit"}}, {0}, {R}, 0},
      {"following too late", {{2.0, 3.0, "exit"}}, {{4.6, 4.9, "exit"}}, {-1}, {M}, 1},
      {"ending before the command", {{5.0, 6.0, "exit"}}, {{3.0, 4.9, "exit"}}, {-1}, {M}, 1},
      {"something else run", {{2.0, 3.0, "exit"}}, {{2.0, 3.0, "save colors"}}, {0}, {W}, 0},
      {"a text that runs nothing", {{2.0, 3.0, "exit"}}, {{2.0, 3.0, ""}}, {0}, {M}, 0},
      {"split in two utterances",
       {{1.0, 4.0, "one two plus three"}},
       {{0.8, 2.0, "one two"}, {2.4, 4.0, "plus three"}},
       {0, 0},
       {R},
       0},
      {"one of two parts wrong",
       {{1.0, 4.0, "one two plus three"}},
       {{0.8, 2.0, "one two"}, {2.4, 4.0, "minus three"}},
       {0, 0},
       {W},
       0},
      {"overlapping two: the one overlapped most",
       {{1.0, 2.0, "one"}, {2.2, 4.0, "two"}},
       {{1.8, 3.9, "two"}},
       {1},
       {M, R},
       0},
      {"following two: the nearer",
       {{1.0, 2.0, "one"}, {2.3, 2.8, "two"}},
       {{3.0, 3.4, "two"}},
       {1},
       {M, R},
       0},
      {"each command its own",
       {{1.0, 2.0, "one"}, {5.0, 6.0, "exit"}},
       {{0.9, 2.0, "one"}, {5.1, 6.2, "exit"}, {9.0, 9.5, "seven"}},
       {0, 1, -1},
       {R, R},
       1},
      {"background alone", {}, {{1.0, 1.5, "seven"}, {8.0, 9.0, "toggle"}}, {-1, -1}, {}, 2},
  };
  for (const auto& c : cases) {
    // The names and numbers in the table are chosen around this limit of 1.5 s; changing it means
    // reworking the "following" cases.
    const auto j = bench::judgeSession(c.commands, c.heard, 1.5);
    EXPECT_EQ(j.commandOf, c.commandOf) << c.name;
    EXPECT_EQ(j.verdicts, c.verdicts) << c.name;
    EXPECT_EQ(j.spurious, c.spurious) << c.name;
  }
}

// --- end to end -------------------------------------------------------------

void writeWav(const fs::path& path, const std::vector<std::int16_t>& samples) {
  // Puts out the low byte first, as WAV requires, whatever the byte order of the machine.
  auto le = [](std::ofstream& out, std::uint32_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) out.put(static_cast<char>((v >> (8 * i)) & 0xFF));
  };
  std::ofstream out(path, std::ios::binary);
  const auto data = static_cast<std::uint32_t>(samples.size() * 2);
  out.write("RIFF", 4);
  // The RIFF size leaves out its own first 8 bytes: a 44-byte header minus 8 is 36, plus the
  // samples.
  le(out, 36 + data, 4);
  out.write("WAVEfmt ", 8);
  le(out, 16, 4);
  le(out, 1, 2);  // PCM
  le(out, 1, 2);  // mono
  le(out, 16000, 4);
  // Bytes per second: 16000 samples of 2 bytes. It has to agree with the rate above and the block
  // size and bit depth below.
  le(out, 32000, 4);
  le(out, 2, 2);
  le(out, 16, 2);
  out.write("data", 4);
  le(out, data, 4);
  for (const auto s : samples) le(out, static_cast<std::uint16_t>(s), 2);
}

// A file that cannot be opened reads as an empty text, so a missing output shows up as a failed
// comparison in the test.
std::string readText(const fs::path& path) {
  std::ifstream in(path);
  return {std::istreambuf_iterator<char>(in), {}};
}

// Skips empty lines, so blank lines after the summary do not hide it; a text with no other lines
// gives an empty string.
std::string lastLine(const std::string& text) {
  std::string last;
  std::stringstream ss(text);
  for (std::string line; std::getline(ss, line);) {
    if (!line.empty()) last = line;
  }
  return last;
}

struct BenchRun {
  int status = -1;
  std::string out;
  std::string err;
};

// Sessions made once for all tests:
//   quiet/rms_1.0_0.wav: "five plus three equals", "save colors" (listed as
//     "exit", so a wrong command), "two nine three four zero", then a quiet
//     stretch listed as "seven" (missed);
//   quiet/none_0.wav: the room alone.
class RoomBenchRun : public ::testing::Test {
protected:
  static void SetUpTestSuite() {
    // mkdtemp replaces the X's in place, so this must be a writable array and not a pointer to a
    // literal.
    char pattern[] = "/tmp/room-bench-test-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir = new fs::path(pattern);
    const fs::path clips = *dir / "clips";
    const std::string make = "bash " ORVIM_SOURCE_DIR "/tools/make-test-audio " + clips.string() + " >/dev/null";
    ASSERT_EQ(std::system(make.c_str()), 0);

    // A faint, steady hiss under everything, as in any room.
    std::uint32_t seed = 12345;
    // A fixed seed and unsigned wrap-around give the same noise on every run, so the verdicts do
    // not vary with it.
    auto hiss = [&seed]() {
      seed = seed * 1664525u + 1013904223u;
      // The remainder runs from 0 to 40, which makes the hiss -20 to 20, centred on zero.
      return static_cast<int>((seed >> 16) % 41) - 20;
    };
    auto quiet = [&](std::vector<std::int16_t>& to, double seconds) {
      for (int i = 0; i < static_cast<int>(seconds * 16000); ++i) to.push_back(static_cast<std::int16_t>(hiss()));
    };
    std::vector<std::int16_t> session;
    std::ostringstream manifest;
    // Each clip has half a second of silence before and after its speech.
    auto say = [&](const char* clip, const char* listedAs) {
      const auto audio = WavFileSource::readAll((clips / clip).string());
      // Must be taken before the clip is appended: the session's length so far is the clip's start
      // time.
      const double at = static_cast<double>(session.size()) / 16000;
      for (const auto s : audio) session.push_back(static_cast<std::int16_t>(s + hiss()));
      // Lists the speech alone, without the clip's silences: a clip of 2.4 s placed at 1.0 s is
      // listed from 1.5 to 2.9.
      manifest << "quiet/rms_1.0_0.wav\t" << at + 0.5 << '\t' << at + static_cast<double>(audio.size()) / 16000 - 0.5
               << '\t' << listedAs << '\n';
    };
    quiet(session, 1.0);
    say("five-plus-three-equals.wav", "five plus three equals");
    say("save-colors.wav", "exit");
    say("two-nine-three-four-zero.wav", "two nine three four zero");
    // Keeps the last spoken phrase well away from the silent "seven" listed next, so that it
    // cannot be taken for an answer to it.
    quiet(session, 2.0);
    const double silentAt = static_cast<double>(session.size()) / 16000;
    quiet(session, 3.0);
    manifest << "quiet/rms_1.0_0.wav\t" << silentAt << '\t' << silentAt + 1.0 << "\tseven\n";
    // Dashes for the times and an empty text list a session in which no command is spoken; its
    // report line is expected to say commands=0.
    manifest << "quiet/none_0.wav\t-\t-\t\n";
    std::vector<std::int16_t> room;
    quiet(room, 10.0);

    fs::create_directories(*dir / "sessions/quiet");
    writeWav(*dir / "sessions/quiet/rms_1.0_0.wav", session);
    writeWav(*dir / "sessions/quiet/none_0.wav", room);
    // The temporary stream is closed at the end of this statement, so the list is complete on disk
    // before any benchmark run reads it.
    std::ofstream(*dir / "sessions/sessions.tsv") << manifest.str();
  }
  static void TearDownTestSuite() {
    // The folder goes first, while the path naming it still exists.
    fs::remove_all(*dir);
    delete dir;
  }

  // Each run overwrites the same two output files, so they are read back into the result before
  // returning.
  static BenchRun bench(const std::string& manifest, const std::string& options = "") {
    const fs::path out = *dir / "out.txt";
    const fs::path err = *dir / "err.txt";
    const std::string command = std::string(ORVIM_ROOM_BENCH) + " " + manifest + " " + options + " >" +
                                out.string() + " 2>" + err.string();
    BenchRun r;
    const int status = std::system(command.c_str());
    // std::system returns a wait status, not an exit code; -1 stands for a command that did not
    // exit normally.
    r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    r.out = readText(out);
    r.err = readText(err);
    return r;
  }
  static std::string sessions() { return (*dir / "sessions/sessions.tsv").string(); }

  static fs::path* dir;
};
fs::path* RoomBenchRun::dir = nullptr;

// Instrumented builds decode several times slower.
#ifdef ORVIM_SANITIZED
constexpr int kSlowdown = 4;
#else
// Stretches only the upper time limits: 20000 ms here, 80000 ms in an instrumented build.
constexpr int kSlowdown = 1;
#endif

// The checks below pick the groups by position: 1 right, 2 wrong, 3 missed, 4 spurious, 5 CPU, 6
// latency, 7 count. A new group in the middle shifts them.
const std::regex kLastLine(
    R"(right=(\d+\.\d)% wrong=(\d+\.\d)% missed=(\d+\.\d)% spurious_per_10min=(\d+\.\d\d) )"
    R"(cpu_per_audio_s=(\d+\.\d\d\d) latency_p95_ms=(-?\d+) n=(\d+))");

void expectKnownVerdicts(const BenchRun& r) {
  ASSERT_EQ(r.status, 0) << r.err;
  // The match results point into this string, so it has to be a named variable that outlives them.
  const std::string last = lastLine(r.out);
  std::smatch m;
  ASSERT_TRUE(std::regex_match(last, m, kLastLine)) << last;
  // Of the four listed commands two are right, one is wrong and one is missed: 2/4, 1/4 and 1/4.
  EXPECT_EQ(m[1], "50.0") << r.out;
  EXPECT_EQ(m[2], "25.0") << r.out;
  EXPECT_EQ(m[3], "25.0") << r.out;
  EXPECT_EQ(m[4], "0.00") << r.out;
  EXPECT_GT(std::stod(m[5]), 0.0) << r.out;
  // The endpointer waits out a quarter second of quiet before it decides.
  // The upper bound only catches a figure in the wrong unit: how fast the
  // machine decodes is the benchmark's business, not this test's.
  const int latency = std::stoi(m[6]);
  EXPECT_GT(latency, 100) << r.out;
  EXPECT_LT(latency, 20000 * kSlowdown) << r.out;
  // Counts commands, not sessions: the empty room adds none.
  EXPECT_EQ(m[7], "4");
  EXPECT_NE(r.out.find("rms_1.0_0.wav\tquiet\trms\tcommands=4 right=2 wrong=1 missed=1 spurious=0"), std::string::npos)
      << r.out;
  EXPECT_NE(r.out.find("none_0.wav\tquiet\tnone\tcommands=0 right=0 wrong=0 missed=0 spurious=0"), std::string::npos)
      << r.out;
  EXPECT_TRUE(std::regex_search(r.out, std::regex(R"(\n  rms +right=50\.0% wrong=25\.0% missed=25\.0% .* n=4)")))
      << r.out;
  EXPECT_TRUE(std::regex_search(r.out, std::regex(R"(memory: peak_VmHWM_MB=\d+\.\d VmRSS_after_load_MB=\d+\.\d)")))
      << r.out;
}

TEST_F(RoomBenchRun, JudgesTheKnownClipsAsFastAsItCan) {
  const BenchRun r = bench(sessions(), "--jobs 2 --verbose");
  expectKnownVerdicts(r);
  // The printed number counts from 1, unlike the indexes in commandOf, where the first command is
  // 0.
  EXPECT_NE(r.out.find("\"five plus three equals\" -> command 1"), std::string::npos) << r.out;
  // Guards the other direction of the real-time test: these figures appear only when that mode is
  // asked for.
  EXPECT_EQ(r.out.find("realtime:"), std::string::npos) << r.out;
}

TEST_F(RoomBenchRun, JudgesTheSameInRealTimeWithNothingDropped) {
  const BenchRun r = bench(sessions(), "--realtime --jobs 2");
  expectKnownVerdicts(r);
  std::smatch m;
  ASSERT_TRUE(std::regex_search(r.out, m, std::regex(R"(realtime: max_lag_ms=(\d+) dropped_utterances=(\d+))")))
      << r.out;
  // In the wrong unit the lag would read a thousand times larger.
  EXPECT_LT(std::stoi(m[1]), 20000 * kSlowdown) << r.out;
  EXPECT_EQ(m[2], "0") << r.out;
}

TEST_F(RoomBenchRun, UnreadableInputIsAnError) {
  const fs::path missingWav = *dir / "missing-wav.tsv";
  std::ofstream(missingWav) << "quiet/nothere_1.0_0.wav\t1.0\t2.0\texit\n";
  const fs::path badTime = *dir / "bad-time.tsv";
  // The recording is a real one given by its full path, so the unreadable start time is the only
  // thing wrong with this list.
  std::ofstream(badTime) << (*dir / "sessions/quiet/rms_1.0_0.wav").string() << "\tsoon\t2.0\texit\n";
  for (const auto& manifest : {(*dir / "nothere.tsv").string(), missingWav.string(), badTime.string()}) {
    const BenchRun r = bench(manifest);
    EXPECT_EQ(r.status, 1) << manifest;
    EXPECT_NE(r.err.find("voice-room-bench: "), std::string::npos) << manifest << ": " << r.err;
    // A failed run must print no rates at all, or a script could pick up figures from a partial
    // measurement.
    EXPECT_EQ(r.out.find("right="), std::string::npos) << manifest;
  }
}

TEST_F(RoomBenchRun, TuningSetIsMeasuredOnlyWhenAskedForAndMarked) {
  // Placed beside sessions.tsv because the copied entries name their recordings relative to that
  // folder.
  const fs::path tuning = *dir / "sessions/tuning.tsv";
  std::ofstream(tuning) << "# split=tuning speakers=rms\n" << readText(sessions());
  const BenchRun refused = bench(tuning.string());
  EXPECT_EQ(refused.status, 1);
  EXPECT_NE(refused.err.find("is a tuning set"), std::string::npos) << refused.err;
  EXPECT_EQ(refused.out.find("right="), std::string::npos) << refused.out;

  const BenchRun measured = bench(tuning.string(), "--tuning --jobs 2");
  // rfind from position 0 finds the mark only at the very start of the output, so it has to come
  // before any figure.
  EXPECT_EQ(measured.out.rfind("TUNING SET:", 0), 0u) << measured.out;
  expectKnownVerdicts(measured);
  // Any other comment keeps a list what it was.
  const fs::path heldOut = *dir / "sessions/heldout.tsv";
  std::ofstream(heldOut) << "# split=heldout speakers=rms\n" << readText(sessions());
  const BenchRun plain = bench(heldOut.string(), "--jobs 2");
  EXPECT_EQ(plain.out.find("TUNING SET"), std::string::npos) << plain.out;
  // Equal verdicts also show that the comment line is not counted as a session or a command.
  expectKnownVerdicts(plain);
}

}  // namespace
}  // namespace orvim
