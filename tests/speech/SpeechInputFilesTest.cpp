// The files the speech layer reads before the recogniser or the audio stream
// sees them: the acoustic model folder (whose loaders in the speech library
// end the process on a file they cannot parse) and the WAV file played as the
// microphone (which may be anything the environment names).

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <sys/stat.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "core/OrvimError.h"
#include "speech/pocketsphinx/RecognitionEngine.h"
#include "speech/WavFileSource.h"

using namespace orvim;
namespace fs = std::filesystem;

namespace {

std::string randomBytes(std::size_t n, unsigned seed) {
  std::mt19937 random(seed);
  std::string bytes(n, '\0');
  for (char& c : bytes) c = static_cast<char>(random() & 0xFF);
  return bytes;
}

std::string readFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void writeFile(const fs::path& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// A copy of Debian's model folder as the program's own, to be damaged.
class ModelFolder : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_TRUE(programDir.isValid());
    fs::copy(SpeechModelPaths::debianDefault().acousticModelDir, model());
  }
  fs::path model() const { return fs::path(programDir.path().toStdString()) / "model"; }
  SpeechModelPaths paths() const {
    SpeechModelPaths p = SpeechModelPaths::debianDefault();
    p.acousticModelDir = model().string();
    return p;
  }
  QTemporaryDir programDir;
};

struct Damage {
  const char* name;
  const char* file;
  std::function<std::string(const std::string&)> change;  // original bytes -> damaged bytes
};

const Damage kDamages[] = {
    {"RandomDefinition", "mdef", [](const std::string&) { return randomBytes(4096, 1); }},
    {"EmptyMeans", "means", [](const std::string&) { return std::string(); }},
    {"TruncatedVariances", "variances", [](const std::string& b) { return b.substr(0, b.size() - 100); }},
    {"VariancesOneWordLonger", "variances", [](const std::string& b) { return b + "\x01\x02\x03\x04"; }},
    {"TransitionsWithoutByteOrderMark",
     "transition_matrices",
     [](const std::string& b) {
       std::string d = b;
       const std::size_t mark = d.find("endhdr\n") + 7;
       d[mark] = 'X';
       return d;
     }},
    {"MeansHeaderWithoutEnd", "means", [](const std::string&) { return "s3\nversion 1.0\n" + randomBytes(2000, 2); }},
    {"MeansCountsOfAnotherModel",
     "means",
     [](const std::string& b) {
       std::string d = b;
       d[d.find("endhdr\n") + 7 + 4] = 41;  // 41 codebooks where the data holds 42
       return d;
     }},
    {"RandomSenones", "sendump", [](const std::string&) { return randomBytes(1 << 16, 3); }},
    {"EmptyDefinition", "mdef", [](const std::string&) { return std::string(); }},
    {"BinaryFeatureParameters", "feat.params", [](const std::string&) { return randomBytes(200, 4); }},
    {"BinaryNoiseDictionary", "noisedict", [](const std::string&) { return randomBytes(200, 5); }},
};

void PrintTo(const Damage& damage, std::ostream* os) { *os << damage.name; }

class DamagedModel : public ModelFolder, public ::testing::WithParamInterface<Damage> {};

TEST_P(DamagedModel, FailsTheCheckAndIsPassedOverForDebiansModel) {
  const Damage& damage = GetParam();
  const fs::path file = model() / damage.file;
  writeFile(file, damage.change(readFile(file)));
  try {
    paths().check();
    FAIL() << "passed the check";
  } catch (const OrvimError& e) {
    EXPECT_EQ(e.number(), toInt(ErrorNumber::ModelDamaged));
    EXPECT_NE(e.messageText().find(file.string()), std::string::npos) << e.messageText();
  }
  std::optional<OrvimError> problem;
  const SpeechModelPaths chosen = SpeechModelPaths::forProgram(programDir.path().toStdString(), &problem);
  EXPECT_EQ(chosen.acousticModelDir, SpeechModelPaths::debianDefault().acousticModelDir);
  ASSERT_TRUE(problem.has_value());
  EXPECT_NE(problem->messageText().find(damage.file), std::string::npos);
  EXPECT_NE(problem->messageText().find("is used instead"), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(Files, DamagedModel, ::testing::ValuesIn(kDamages),
                         [](const ::testing::TestParamInfo<Damage>& param) { return std::string(param.param.name); });

TEST_F(ModelFolder, AnIntactCopyIsPreferredWithoutAProblem) {
  std::optional<OrvimError> problem;
  const SpeechModelPaths chosen = SpeechModelPaths::forProgram(programDir.path().toStdString(), &problem);
  EXPECT_EQ(chosen.acousticModelDir, model().string());
  EXPECT_FALSE(problem.has_value());
  EXPECT_NO_THROW(SpeechModelPaths::debianDefault().check());
}

TEST_F(ModelFolder, WithoutAnyMixtureWeightsTheModelIsMissingAFile) {
  fs::remove(model() / "sendump");
  try {
    paths().check();
    FAIL() << "passed the check";
  } catch (const OrvimError& e) {
    EXPECT_EQ(e.number(), toInt(ErrorNumber::ModelMissing));
    EXPECT_NE(e.messageText().find("mixture_weights"), std::string::npos);
  }
}

// The decoder is never handed a folder its loader would end the process
// over: the engine refuses it with an error the caller can report.
TEST_F(ModelFolder, TheEngineRefusesARandomDefinitionInsteadOfEndingTheProcess) {
  writeFile(model() / "mdef", randomBytes(1 << 20, 6));
  EXPECT_THROW(RecognitionEngine engine(paths()), OrvimError);
}

// ---- The WAV file played as the microphone

class WavInput : public ::testing::Test {
protected:
  void SetUp() override { ASSERT_TRUE(dir.isValid()); }
  std::string path(const char* name) const { return dir.filePath(QLatin1String(name)).toStdString(); }
  // A valid file's header: RIFF, WAVE, fmt of 16 kHz mono 16-bit PCM, data.
  static std::string header(std::uint32_t dataBytes) {
    std::string h = "RIFF";
    const auto le32 = [&h](std::uint32_t v) {
      for (int i = 0; i < 4; ++i) h.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
    };
    const auto le16 = [&h](std::uint16_t v) {
      h.push_back(static_cast<char>(v & 0xFF));
      h.push_back(static_cast<char>(v >> 8));
    };
    le32(36 + dataBytes);
    h += "WAVEfmt ";
    le32(16);
    le16(1);
    le16(1);
    le32(16000);
    le32(32000);
    le16(2);
    le16(16);
    h += "data";
    le32(dataBytes);
    return h;
  }
  QTemporaryDir dir;
};

// Each of these gives the file error with the path and a reason, and none
// reads without bound or blocks.
TEST_F(WavInput, WhatIsNotAUsableFileGivesAClearError) {
  fs::create_directory(path("folder"));
  ASSERT_EQ(mkfifo(path("fifo").c_str(), 0600), 0);
  writeFile(path("truncated.wav"), header(32000).substr(0, 30));
  writeFile(path("notwav.wav"), randomBytes(1000, 7));
  // Longer than an hour: a sparse file, so the test costs no disk.
  {
    std::ofstream huge(path("huge.wav"), std::ios::binary);
    huge << header(0);
  }
  fs::resize_file(path("huge.wav"), 200ull * 1024 * 1024);
  struct Case {
    std::string path;
    const char* reason;
  };
  const Case cases[] = {
      {path("folder"), "folder"},         {path("fifo"), "not a regular file"},
      {"/dev/zero", "not a regular file"}, {path("huge.wav"), "longer than an hour"},
      {path("truncated.wav"), "format"},  {path("notwav.wav"), "not a RIFF/WAVE file"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    try {
      WavFileSource source(c.path);
      source.open();
      ADD_FAILURE() << "opened";
    } catch (const OrvimError& e) {
      EXPECT_EQ(e.number(), toInt(ErrorNumber::AudioFileInvalid));
      EXPECT_NE(e.messageText().find(c.path), std::string::npos) << e.messageText();
      EXPECT_NE(e.messageText().find(c.reason), std::string::npos) << e.messageText();
    }
  }
  try {
    WavFileSource::readAll(path("nothing-here.wav"));
    ADD_FAILURE() << "read";
  } catch (const OrvimError& e) {
    EXPECT_EQ(e.number(), static_cast<int>(ErrorNumber::FileNotFound));
  }
}

TEST_F(WavInput, AFileJustUnderTheBoundIsRead) {
  // 59 minutes of silence, sparse on disk.
  const std::uint32_t bytes = 59u * 60u * 16000u * 2u;
  {
    std::ofstream out(path("long.wav"), std::ios::binary);
    out << header(bytes);
  }
  fs::resize_file(path("long.wav"), 44 + bytes);
  EXPECT_EQ(WavFileSource::readAll(path("long.wav")).size(), bytes / 2);
}

}  // namespace
