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
#include <cstring>
#include <functional>
#include <limits>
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

// The floats of a model file in the s3 format (header, byte-order mark,
// counts, floats, an optional checksum word), each changed by change(value,
// index). The checksum is written anew for the changed floats when
// rechecksum, else left as it was.
std::string changeFloats(const std::string& bytes, const std::function<float(float, std::size_t)>& change,
                         bool rechecksum = true) {
  std::string d = bytes;
  const std::size_t mark = d.find("endhdr\n") + 7;
  const bool gaussians = d.find("chksum0 yes") != std::string::npos;
  const auto word = [&d](std::size_t at) {
    std::uint32_t v = 0;
    std::memcpy(&v, d.data() + at, 4);
    return v;
  };
  const std::size_t counts = mark + 4;
  std::size_t at = counts + 12;
  // means and variances name one vector length per stream after the three
  // counts; the other files do not.
  const std::uint32_t streams = word(counts + 4);
  const std::uint32_t densities = word(counts + 8);
  std::uint64_t lengths = 0;
  for (std::uint32_t i = 0; i < streams; ++i) lengths += word(at + 4 * i);
  if (word(at + 4 * streams) == word(counts) * densities * lengths) at += 4 * streams;
  const std::uint32_t n = word(at);
  at += 4;
  for (std::size_t i = 0; i < n; ++i) {
    float f = 0;
    std::memcpy(&f, d.data() + at + 4 * i, 4);
    f = change(f, i);
    std::memcpy(d.data() + at + 4 * i, &f, 4);
  }
  if (gaussians && rechecksum) {
    std::uint32_t sum = 0;
    for (std::size_t w = counts; w + 4 < d.size(); w += 4) sum = ((sum << 20) | (sum >> 12)) + word(w);
    std::memcpy(d.data() + d.size() - 4, &sum, 4);
  }
  return d;
}

std::function<std::string(const std::string&)> allFloats(float value) {
  return [value](const std::string& b) { return changeFloats(b, [value](float, std::size_t) { return value; }); };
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
  const char* reason = "";  // what the report must say is wrong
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
    // Files shorter than the header the check looks for.
    {"OneByteSenones", "sendump", [](const std::string&) { return std::string("\x01"); }},
    {"ThreeByteSenones", "sendump", [](const std::string& b) { return b.substr(0, 3); }},
    {"BinaryDefinitionOfFourBytes", "mdef", [](const std::string&) { return std::string("BMDF"); }},
    // Numbers the decoder cannot work with, under a correct checksum.
    {"NaNMeans", "means", allFloats(std::numeric_limits<float>::quiet_NaN()), "not finite"},
    {"OneInfiniteMean", "means",
     [](const std::string& b) {
       return changeFloats(b, [](float f, std::size_t i) { return i == 77 ? std::numeric_limits<float>::infinity() : f; });
     }, "not finite"},
    {"ZeroVariances", "variances", allFloats(0.0f), "variances of almost nothing"},
    {"NegativeVariances", "variances", allFloats(-1.0f), "a variance of -1"},
    {"TinyVariances", "variances", allFloats(1e-38f), "variances of almost nothing"},
    {"HugeVariances", "variances", allFloats(3e38f), "a variance of 3"},
    {"NaNTransitions", "transition_matrices", allFloats(std::numeric_limits<float>::quiet_NaN()), "not finite"},
    {"NoFilters", "feat.params",
     [](const std::string& b) {
       std::string d = b;
       const std::size_t at = d.find("-nfilt ") + 7;
       return d.replace(at, d.find('\n', at) - at, "0");
     }, "-nfilt 0"},
    // The library's parser of subvector lists ends the process on these.
    {"NegativeSubvectorDimension", "feat.params", [](const std::string& b) { return b + "-svspec 0-12/13-25/26,-2\n"; },
     "-svspec"},
    {"RepeatedSubvectorDimension", "feat.params", [](const std::string& b) { return b + "-svspec 0-12/12-25\n"; },
     "-svspec"},
    {"SubvectorListEndingInADelimiter", "feat.params", [](const std::string& b) { return b + "-svspec 0-12/\n"; },
     "-svspec"},
    {"UnknownFeatureType", "feat.params",
     [](const std::string& b) {
       std::string d = b;
       const std::size_t at = d.find("-feat ") + 6;
       return d.replace(at, d.find('\n', at) - at, "1s_batc");
     },
     "-feat 1s_batc"},
    {"UpperFrequencyBelowTheLower", "feat.params", [](const std::string& b) { return b + "-upperf 6\n"; },
     "filter band"},
    // One bit of the data flipped, the checksum left as it was.
    {"MeansBitFlipped", "means",
     [](const std::string& b) {
       std::string d = b;
       d[d.size() / 2] = static_cast<char>(d[d.size() / 2] ^ 0x01);
       return d;
     }, "checksum"},
    {"BinaryDefinitionOfElevenBytes", "mdef", [](const std::string&) { return std::string("BMDF\x01\0\0\0\x10\0\0"); }},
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
    EXPECT_NE(e.messageText().find(damage.reason), std::string::npos) << e.messageText();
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

// A model file that is a FIFO, a folder or a device: the library would wait
// on the FIFO for ever (voice never starts) or read the device without end.
TEST_F(ModelFolder, AFileThatIsNoRegularFileIsDamage) {
  const struct {
    const char* file;
    std::function<void(const fs::path&)> make;
  } cases[] = {
      {"noisedict", [](const fs::path& p) { ASSERT_EQ(mkfifo(p.c_str(), 0600), 0); }},
      {"feat.params", [](const fs::path& p) { fs::create_directory(p); }},
      {"means", [](const fs::path& p) { fs::create_symlink("/dev/zero", p); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    const fs::path file = model() / c.file;
    const std::string kept = readFile(file);
    fs::remove(file);
    c.make(file);
    try {
      paths().check();
      ADD_FAILURE() << "passed the check";
    } catch (const OrvimError& e) {
      EXPECT_EQ(e.number(), toInt(ErrorNumber::ModelDamaged)) << e.messageText();
      EXPECT_NE(e.messageText().find(file.string() + " is not a regular file"), std::string::npos) << e.messageText();
    }
    fs::remove(file);
    writeFile(file, kept);
  }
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

// The library ends the process on a checksum that disagrees and on
// transition matrices of NaN.
TEST_F(ModelFolder, TheEngineRefusesNumbersItsLoaderWouldEndTheProcessOver) {
  const std::string means = readFile(model() / "means");
  const std::string transitions = readFile(model() / "transition_matrices");
  writeFile(model() / "means", changeFloats(means, [](float f, std::size_t i) { return i == 5 ? f + 1 : f; }, false));
  EXPECT_THROW(RecognitionEngine engine(paths()), OrvimError);
  writeFile(model() / "means", means);
  writeFile(model() / "transition_matrices", allFloats(std::numeric_limits<float>::quiet_NaN())(transitions));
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
