// Takes checked from WAV files: generated silence, noise, clipped tones,
// takes far too short or too long, other formats, and synthesised speech;
// and the recogniser's opinion of a take.
#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <random>

#include "core/OrvimError.h"
#include "speech/pocketsphinx/RecognitionEngine.h"
#include "speech/WavFileSource.h"
#include "tests/training/TakeAudio.h"
#include "tests/support/Synthesise.h"
#include "training/TakeCheck.h"
#include "training/TakeRecogniser.h"
#include "training/UserModel.h"

namespace orvim {
namespace {

using namespace trainingtest;

// A take to generate and the verdict expected for it. The audio function receives a folder where
// it can synthesise speech.
struct Case {
  const char* name;
  std::function<std::vector<std::int16_t>(const std::string& folder)> audio;
  // The number of words in the phrase the take is checked against, which need not match what is
  // spoken; 0 stands for unknown.
  int phraseWords;
  TakeProblem problem;
  // Looked for right after "The take is "; empty where no problem is expected.
  const char* says;  // in the message
};

// A synthesised phrase, as a recorded take would hold it.
std::vector<std::int16_t> spoken(const std::string& folder, const std::string& text, const std::string& voice = "en-us") {
  // The folder must exist and outlive the call only, as the samples are returned by value.
  return WavFileSource::readAll(speechtest::synthesise(folder, "espeak-ng", voice, text));
}

void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

const Case kCases[] = {
    {"DigitalSilence", [](const std::string&) { return std::vector<std::int16_t>(32000, 0); }, 1,
     TakeProblem::Silent, "silent"},
    {"QuietRoomOnly", [](const std::string&) { return noise(3.0, -70.0); }, 1, TakeProblem::Silent, "silent"},
    {"SteadyFanNoise", [](const std::string&) { return noise(3.0, -30.0); }, 1, TakeProblem::Silent, "silent"},
    {"SpeechFarBelowAnyVoice",
     [](const std::string& f) { return scaled(spoken(f, "twelve plus three equals"), -54.0); }, 4,
     TakeProblem::Silent, "silent"},
    {"ClippedSine", [](const std::string&) { return withSilence(sine(1.0, 440.0, 2.0)); }, 1, TakeProblem::Clipped,
     "clipped"},
    {"SpeechTooLoud", [](const std::string& f) { return scaled(spoken(f, "twelve plus three equals"), 12.0); }, 4,
     TakeProblem::Clipped, "clipped"},
    {"SpeechNineDbTooLoud", [](const std::string& f) { return scaled(spoken(f, "twelve plus three equals"), 9.0); },
     4, TakeProblem::Clipped, "clipped"},
    // A converter that clips one polarity only: the positive half-waves
    // halved, so that only the negative ones reach full scale.
    {"SpeechClippedOnTheNegativeSideOnly",
     [](const std::string& f) {
       std::vector<std::int16_t> s = scaled(spoken(f, "twelve plus three equals"), 12.0);
       for (auto& v : s) {
         if (v > 0) v = static_cast<std::int16_t>(v / 2);
       }
       return s;
     },
     4, TakeProblem::Clipped, "clipped"},
    {"ATenthOfASecond", [](const std::string&) { return sine(0.1, 300.0, 0.3); }, 1, TakeProblem::TooShort,
     "far too short"},
    {"AClickInSilence",
     [](const std::string&) {
       std::vector<std::int16_t> s = noise(2.0, -70.0);
       for (std::size_t i = 16000; i < 16080; ++i) s[i] = 12000;
       return s;
     },
     1, TakeProblem::TooShort, "far too short"},
    {"OneWordForALongPhrase", [](const std::string& f) { return spoken(f, "toggle"); }, 9, TakeProblem::TooShort,
     "far too short"},
    {"TwentySecondsOfRecording",
     [](const std::string& f) {
       std::vector<std::int16_t> s = spoken(f, "twelve plus three equals");
       const std::vector<std::int16_t> room = noise(20.0 - static_cast<double>(s.size()) / 16000, -70.0);
       s.insert(s.end(), room.begin(), room.end());
       return s;
     },
     8, TakeProblem::TooLong, "far too long"},
    {"NineWordsReadForOneWord",
     [](const std::string& f) { return spoken(f, "twelve plus three equals seven times eight minus nine"); }, 1,
     TakeProblem::TooLong, "far too long"},
    {"SpeechRunningOnForOneWord",
     [](const std::string& f) {
       return spoken(f, "twelve plus three equals seven times eight minus nine divided by four");
     },
     1, TakeProblem::TooLong, "far too long"},
    {"AGoodTake", [](const std::string& f) { return spoken(f, "twelve plus three equals"); }, 4, TakeProblem::None,
     ""},
    {"AGoodQuietTake",
     [](const std::string& f) { return scaled(spoken(f, "what is six over two", "en-gb"), -30.0); }, 5,
     TakeProblem::None, ""},
    {"AGoodLoudTakeTouchingFullScale",
     [](const std::string& f) { return scaled(spoken(f, "save colors"), 6.0); }, 2, TakeProblem::None, ""},
    {"AGoodTakeOfUnknownLength", [](const std::string& f) { return spoken(f, "cancel"); }, 0, TakeProblem::None,
     ""},
};

// The temporary folder belongs to a single test and holds both the synthesised files and the take
// being checked.
class TakeCheck : public ::testing::TestWithParam<Case> {
protected:
  QTemporaryDir dir;
  std::string folder() const { return dir.path().toStdString(); }
};

TEST_P(TakeCheck, FromAWavFile) {
  const Case& c = GetParam();
  ASSERT_TRUE(dir.isValid());
  const std::string wav = folder() + "/take.wav";
  // The audio goes through a real file, so reading the WAV is tested along with the verdict. The
  // name take.wav does not clash with the files the synthesiser writes into the same folder.
  writeWav(wav, c.audio(folder()));
  const TakeVerdict verdict = checkTakeFile(wav, c.phraseWords);
  EXPECT_EQ(verdict.problem, c.problem) << verdict.message;
  // An accepted take must carry no message, and a refused one must state its reason.
  if (c.problem == TakeProblem::None) {
    EXPECT_EQ(verdict.message, "");
  } else {
    EXPECT_NE(verdict.message.find(std::string("The take is ") + c.says), std::string::npos) << verdict.message;
  }
}

INSTANTIATE_TEST_SUITE_P(Takes, TakeCheck, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<Case>& param) { return std::string(param.param.name); });

// A layout for writeWav() that differs from 16 kHz mono 16-bit in one property.
struct Format {
  const char* name;
  int rate;
  int channels;
  int bits;
};

void PrintTo(const Format& f, std::ostream* os) { *os << f.name; }

class TakeFormat : public ::testing::TestWithParam<Format> {};

TEST_P(TakeFormat, OtherThan16kHzMono16BitIsNamed) {
  const Format& f = GetParam();
  QTemporaryDir dir;
  const std::string wav = dir.path().toStdString() + "/take.wav";
  // writeWav() does not resample; the rate changes the header alone. The 32000 samples, 2 s at 16
  // kHz, thus last about 0.73 s at 44100 Hz and 4 s at 8000 Hz, yet the verdict must name the
  // format and not the length.
  writeWav(wav, withSilence(sine(1.0, 300.0, 0.3)), f.rate, f.channels, f.bits);
  const TakeVerdict verdict = checkTakeFile(wav, 1);
  EXPECT_EQ(verdict.problem, TakeProblem::NotMono16k);
  // A wrong rate or channel count is answered with "16 kHz mono", a wrong sample size with
  // "16-bit".
  EXPECT_NE(verdict.message.find(f.bits == 16 ? "16 kHz mono" : "16-bit"), std::string::npos) << verdict.message;
}

INSTANTIATE_TEST_SUITE_P(Formats, TakeFormat,
                         ::testing::Values(Format{"Stereo", 16000, 2, 16}, Format{"CdRate", 44100, 1, 16},
                                           Format{"Telephone", 8000, 1, 16}, Format{"EightBit", 16000, 1, 8}),
                         [](const ::testing::TestParamInfo<Format>& param) { return std::string(param.param.name); });

TEST(TakeFile, ThatIsNoWavIsRefusedWithTheReason) {
  QTemporaryDir dir;
  const std::string path = dir.path().toStdString() + "/take.wav";
  // The temporary stream closes at the end of the statement, so the text is on disk before the
  // check reads it.
  std::ofstream(path) << "twelve plus three";
  EXPECT_EQ(checkTakeFile(path).problem, TakeProblem::NotMono16k);
  EXPECT_NE(checkTakeFile(path).message.find("RIFF"), std::string::npos);
  // A missing file has its own reason, distinct from a file without a RIFF header.
  EXPECT_NE(checkTakeFile(path + "-none").message.find("cannot be opened"), std::string::npos);
}

// A take that is a folder, a link to a device that never ends, a FIFO or a
// file far too long is refused by its kind or size, before any of it is
// read: in a child whose address space and time are bounded, so that a read
// without bound fails the case instead of the run.
TEST(TakeFile, ThatIsNoRegularFileOrFarTooLongIsRefusedUnread) {
  namespace fs = std::filesystem;
  QTemporaryDir dir;
  const fs::path folder = dir.path().toStdString();
  fs::create_directory(folder / "folder.wav");
  fs::create_symlink("/dev/zero", folder / "zero.wav");
  fs::create_symlink("/dev/urandom", folder / "urandom.wav");
  ASSERT_EQ(mkfifo((folder / "fifo.wav").c_str(), 0600), 0);
  {
    std::ofstream huge(folder / "huge.wav", std::ios::binary);
    huge << "RIFF";
  }
  fs::resize_file(folder / "huge.wav", 128u << 20);  // sparse: no disk taken
  const struct {
    const char* wav;
    const char* reason;
  } cases[] = {{"folder.wav", "it is a folder"},
               {"zero.wav", "not a regular file"},
               {"urandom.wav", "not a regular file"},
               {"fifo.wav", "not a regular file"},
               {"huge.wav", "longer than an hour"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.wav);
    const pid_t child = fork();
    if (child == 0) {
      alarm(10);
      const rlimit bound{256u << 20, 256u << 20};
      setrlimit(RLIMIT_DATA, &bound);
      const TakeVerdict verdict = checkTakeFile((folder / c.wav).string());
      _exit(verdict.problem == TakeProblem::NotMono16k && verdict.message.find(c.reason) != std::string::npos ? 0 : 2);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status)) << "ended by signal " << (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
    EXPECT_EQ(WIFEXITED(status) ? WEXITSTATUS(status) : -1, 0);
  }
}

// The recogniser in use, loaded once for these tests.

// A 16 kHz mono 16-bit file whose format chunk is formatBytes long, of the
// format tag given and, for WAVE_FORMAT_EXTENSIBLE, the sub-format's tag
// in a GUID of the given tail.
std::string wavWithFormatChunk(std::uint16_t tag, std::uint32_t formatBytes, std::uint16_t subFormat,
                               const std::string& guidTail, const std::vector<std::int16_t>& samples) {
  std::string b;
  const auto u32 = [&b](std::uint32_t v) {
    for (int i = 0; i < 4; ++i) b.push_back(static_cast<char>((v >> (8 * i)) & 0xff));
  };
  const auto u16 = [&b](std::uint32_t v) {
    for (int i = 0; i < 2; ++i) b.push_back(static_cast<char>((v >> (8 * i)) & 0xff));
  };
  const auto dataBytes = static_cast<std::uint32_t>(samples.size() * 2);
  b += "RIFF";
  u32(4 + 8 + formatBytes + 8 + dataBytes);
  b += "WAVEfmt ";
  u32(formatBytes);
  u16(tag);
  u16(1);
  u32(16000);
  u32(32000);
  u16(2);
  u16(16);
  if (formatBytes >= 18) u16(formatBytes - 18);  // the extension's size
  if (formatBytes >= 40) {
    u16(16);  // valid bits
    u32(4);   // the channel mask: front centre
    u16(subFormat);
    b += guidTail;
  }
  b.resize(20 + formatBytes, '\0');
  b += "data";
  u32(dataBytes);
  for (const std::int16_t v : samples) u16(static_cast<std::uint16_t>(v));
  return b;
}

// Both the take check and the calculator's file reader judge the format
// alike: PCM, also as WAVE_FORMAT_EXTENSIBLE with PCM's sub-format; an
// extensible chunk too short to name its sub-format, or another sub-format,
// is refused.
TEST(TakeFile, OfAnExtensibleFormatIsReadOnlyWhenItsSubFormatIsPcm) {
  const std::string pcmTail("\x00\x00\x00\x00\x10\x00\x80\x00\x00\xAA\x00\x38\x9B\x71", 14);
  const std::string otherTail("\x00\x00\x00\x00\x10\x00\x80\x00\x00\xAA\x00\x38\x9B\x72", 14);
  struct FormatChunk {
    const char* name;
    std::uint16_t tag;
    std::uint32_t formatBytes;
    std::uint16_t subFormat;
    std::string guidTail;
    bool read;
  };
  const FormatChunk cases[] = {
      {"plain PCM", 1, 16, 0, "", true},
      {"PCM with an empty extension", 1, 18, 0, "", true},
      {"extensible, PCM", 0xFFFE, 40, 1, pcmTail, true},
      {"extensible, float", 0xFFFE, 40, 3, pcmTail, false},
      {"extensible, PCM's tag in another GUID", 0xFFFE, 40, 1, otherTail, false},
      {"extensible without its sub-format", 0xFFFE, 16, 0, "", false},
      {"extensible cut short", 0xFFFE, 24, 0, "", false},
  };
  QTemporaryDir dir;
  const std::vector<std::int16_t> audio = withSilence(sine(1.0, 300.0, 0.3));
  for (const FormatChunk& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = dir.path().toStdString() + "/take.wav";
    std::ofstream(path, std::ios::binary) << wavWithFormatChunk(c.tag, c.formatBytes, c.subFormat, c.guidTail, audio);
    const TakeVerdict verdict = checkTakeFile(path, 1);
    EXPECT_EQ(verdict.problem != TakeProblem::NotMono16k, c.read) << verdict.message;
    if (c.read) {
      EXPECT_EQ(WavFileSource::readAll(path), audio);
    } else {
      EXPECT_THROW(WavFileSource::readAll(path), OrvimError);
    }
  }
}

// The recogniser in use, loaded once for these tests. Its takes are said by
// flite's rms, a voice Debian's model hears whole (it refuses espeak-ng's
// commands more often than not).
class HeardInstead : public ::testing::Test {
protected:
  static void SetUpTestSuite() {
    recogniser = new TakeRecogniser(standardModel(ORVIM_SOURCE_DIR "/voice"), ORVIM_SOURCE_DIR "/voice/g.xml");
  }
  static void TearDownTestSuite() {
    delete recogniser;
    recogniser = nullptr;
  }
  static TakeRecogniser* recogniser;
  QTemporaryDir dir;
  std::vector<std::int16_t> said(const std::string& text) const {
    return WavFileSource::readAll(speechtest::synthesise(dir.path().toStdString(), "flite", "rms", text));
  }
};
TakeRecogniser* HeardInstead::recogniser = nullptr;

TEST_F(HeardInstead, NothingWhenTheTakeRunsWhatThePhraseRuns) {
  // Read as written, and read digit by digit for a phrase of numbers: the
  // same keys.
  EXPECT_EQ(heardInstead(*recogniser, said("exit"), "exit"), std::nullopt);
  EXPECT_EQ(heardInstead(*recogniser, said("seven times eight equals"), "seven times eight equals"),
            std::nullopt);
  EXPECT_EQ(heardInstead(*recogniser, said("one two plus three"), "twelve plus three"), std::nullopt);
}

TEST_F(HeardInstead, WhatWasHeardWhenTheTakeIsOfAnotherPhrase) {
  EXPECT_EQ(heardInstead(*recogniser, said("exit"), "toggle"), "exit");
  EXPECT_EQ(heardInstead(*recogniser, said("seven times eight equals"), "seven plus eight equals"),
            "seven times eight equals");
}

// An empty string and no value mean different things: no value says the take fits its phrase,
// while an empty string says the recogniser made out nothing. Callers must test has_value() and
// not whether the text is empty.
TEST_F(HeardInstead, NothingHeardIsSaidSo) {
  EXPECT_EQ(heardInstead(*recogniser, noise(2.0, -70.0), "toggle"), "");
}

}  // namespace
}  // namespace orvim
