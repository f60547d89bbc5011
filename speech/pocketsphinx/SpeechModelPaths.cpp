#include "speech/pocketsphinx/SpeechModelPaths.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string_view>
#include <vector>

#include "core/OrvimError.h"

namespace orvim {

namespace {

// The files of an acoustic model folder and how each is checked. The
// library's loaders end the whole process (exit()) on a file they cannot
// parse, so every file is looked at here before the library is given the
// folder: its header, and its size where the header tells it.
struct ModelFile {
  enum class Kind {
    Means,       // s3 header, then counts and floats
    Variances,   // the same
    FloatArray,  // transition_matrices, mixture_weights: the same, three counts
    Definition,  // mdef, as text ("0.3") or binary ("BMDF")
    Senones,     // sendump: a length-prefixed format description first
    Features,    // feat.params: short lines of text, the front end's options
    Text,        // noisedict: short lines of text
  };
  enum class Need { Required, Optional };
  const char* name;
  Kind kind;
  Need need;
};
constexpr ModelFile kModelFiles[] = {
    {"mdef", ModelFile::Kind::Definition, ModelFile::Need::Required},
    {"means", ModelFile::Kind::Means, ModelFile::Need::Required},
    {"variances", ModelFile::Kind::Variances, ModelFile::Need::Required},
    {"transition_matrices", ModelFile::Kind::FloatArray, ModelFile::Need::Required},
    {"feat.params", ModelFile::Kind::Features, ModelFile::Need::Required},
    // One of the two mixture weight files (checked for below).
    {"mixture_weights", ModelFile::Kind::FloatArray, ModelFile::Need::Optional},
    {"sendump", ModelFile::Kind::Senones, ModelFile::Need::Optional},
    {"noisedict", ModelFile::Kind::Text, ModelFile::Need::Optional},
};

// Headers are short; what is read of each file to check it.
constexpr std::size_t kHeadBytes = 64 * 1024;
// The text files are a few lines each.
constexpr std::uintmax_t kMaximumTextBytes = 64 * 1024;

std::string readHead(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::string head(kHeadBytes, '\0');
  in.read(head.data(), static_cast<std::streamsize>(head.size()));
  head.resize(in.bad() ? 0 : static_cast<std::size_t>(in.gcount()));
  return head;
}

// Little-endian (or swapped) 32-bit words of a header.
class WordReader {
public:
  WordReader(const std::string& bytes, std::size_t pos, bool swapped)
      : m_bytes(bytes), m_pos(pos), m_swapped(swapped) {}
  std::optional<std::uint32_t> next() {
    if (m_pos + 4 > m_bytes.size()) return std::nullopt;
    std::uint32_t v = 0;
    for (int i = 0; i < 4; ++i) {
      const auto byte = static_cast<unsigned char>(m_bytes[m_pos + static_cast<std::size_t>(i)]);
      v |= static_cast<std::uint32_t>(byte) << (m_swapped ? 8 * (3 - i) : 8 * i);
    }
    m_pos += 4;
    return v;
  }
  std::size_t pos() const { return m_pos; }

private:
  const std::string& m_bytes;
  std::size_t m_pos;
  bool m_swapped;
};

// What the numbers of an s3 file may be. The library's loaders end the
// process on a checksum that disagrees and on transition matrices of NaN,
// and take any other number as it stands: a model of NaN means or of
// variances of 0, 1e-38 or 3e38 loads and hears "five plus three equals" as
// "AC" or "four".
enum class Values {
  Means,        // finite, |x| <= kMaximumMean
  Variances,    // finite, 0 <= x <= kMaximumVariance, few below the floor
  Probabilities,  // finite, >= 0 (transition counts, mixture weights)
};
// Cepstra of 16-bit sound stay within a few hundred; Debian's and the
// shipped model's means lie within -106 and 91, their variances within 0
// and 9301.
constexpr double kMaximumMean = 1e4;
constexpr double kMaximumVariance = 1e6;
// The decoder raises every variance below its floor (-varfloor, 1e-4) to
// it; Debian's model has 222 of its 209,664 there (208 of them 0), the
// shipped one 222. A model with more than one in a hundred there has lost
// its variances.
constexpr double kVarianceFloor = 1e-4;
constexpr std::uint64_t kMostBelowFloorPerHundred = 1;

// The s3 header as far as the floats: where they begin, how many, whether a
// checksum word follows them and whether the words are byte-swapped.
struct S3Layout {
  std::size_t countsAt = 0;  // the first word after the byte-order mark
  std::size_t floatsAt = 0;
  std::uint64_t floats = 0;
  bool checksum = false;
  bool swapped = false;
};

// An s3 file: "s3\n", header lines, "endhdr\n", the byte-order mark
// 0x11223344, the dimensions, the number of floats, the floats and, when the
// header says so, a checksum word. The file's size must be exactly that.
std::optional<std::string> s3LayoutProblem(const std::string& head, std::uintmax_t size, bool gaussians,
                                           S3Layout& layout) {
  if (head.rfind("s3\n", 0) != 0) return "does not begin as a model file (s3)";
  const std::size_t end = head.find("endhdr\n");
  if (end == std::string::npos) return "has a header without an end";
  layout.checksum = head.substr(0, end).find("chksum0 yes") != std::string::npos;
  const std::size_t markAt = end + 7;
  WordReader mark(head, markAt, false);
  const std::optional<std::uint32_t> order = mark.next();
  if (!order || (*order != 0x11223344u && *order != 0x44332211u)) return "has no byte-order mark";
  layout.swapped = *order != 0x11223344u;
  layout.countsAt = markAt + 4;
  WordReader words(head, layout.countsAt, layout.swapped);
  // Every count is far below 2^24 in a real model, and so is their product
  // (checked as it is formed), so nothing below overflows.
  constexpr std::uint64_t kCountLimit = 1u << 24;
  std::uint64_t floats = 1;
  const int dimensions = 3;
  std::vector<std::uint64_t> dims;
  for (int i = 0; i < dimensions; ++i) {
    const std::optional<std::uint32_t> d = words.next();
    if (!d || *d == 0 || *d > kCountLimit) return "has implausible dimensions";
    dims.push_back(*d);
  }
  if (gaussians) {
    // codebooks, streams, densities, then one vector length per stream
    if (dims[1] > 64) return "has implausible dimensions";
    std::uint64_t vectorLength = 0;
    for (std::uint64_t i = 0; i < dims[1]; ++i) {
      const std::optional<std::uint32_t> length = words.next();
      if (!length || *length > 1024) return "has implausible dimensions";
      vectorLength += *length;
    }
    floats = dims[0] * dims[2];
    if (floats > kCountLimit) return "has implausible dimensions";
    floats *= vectorLength;
  } else {
    floats = dims[0] * dims[1];
    if (floats > kCountLimit) return "has implausible dimensions";
    floats *= dims[2];
  }
  const std::optional<std::uint32_t> count = words.next();
  if (!count || *count != floats) return "has dimensions that disagree with its length";
  layout.floatsAt = words.pos();
  layout.floats = floats;
  const std::uint64_t expected = words.pos() + 4 * floats + (layout.checksum ? 4 : 0);
  if (size != expected) {
    return "is " + std::to_string(size) + " bytes long where its header says " + std::to_string(expected);
  }
  return std::nullopt;
}

// Reads the whole file once: the checksum over every word from the counts
// to the last float (as the library's reader forms it) and each float
// against what the file's numbers may be.
std::optional<std::string> s3ValuesProblem(const std::filesystem::path& file, const S3Layout& layout,
                                           Values values) {
  std::ifstream in(file, std::ios::binary);
  in.seekg(static_cast<std::streamoff>(layout.countsAt));
  const std::uint64_t words = (layout.floatsAt - layout.countsAt) / 4 + layout.floats + (layout.checksum ? 1 : 0);
  const std::uint64_t firstFloat = (layout.floatsAt - layout.countsAt) / 4;
  std::uint32_t sum = 0;
  std::uint64_t belowFloor = 0;
  std::string buffer;
  for (std::uint64_t w = 0; w < words;) {
    const std::uint64_t take = std::min<std::uint64_t>(words - w, 16 * 1024);
    buffer.resize(4 * take);
    in.read(buffer.data(), static_cast<std::streamsize>(buffer.size()));
    if (static_cast<std::uint64_t>(in.gcount()) != buffer.size()) return "cannot be read";
    WordReader reader(buffer, 0, layout.swapped);
    for (std::uint64_t i = 0; i < take; ++i, ++w) {
      const std::uint32_t word = *reader.next();
      if (layout.checksum && w == words - 1) {
        if (word != sum) return "fails its checksum";
        continue;
      }
      sum = ((sum << 20) | (sum >> 12)) + word;
      if (w < firstFloat) continue;
      float f = 0;
      std::memcpy(&f, &word, sizeof f);
      if (!std::isfinite(f)) return "holds a number that is not finite";
      switch (values) {
        case Values::Means:
          if (std::fabs(f) > kMaximumMean) return "holds a mean of " + std::to_string(f);
          break;
        case Values::Variances:
          if (f < 0 || f > kMaximumVariance) return "holds a variance of " + std::to_string(f);
          if (f < kVarianceFloor) ++belowFloor;
          break;
        case Values::Probabilities:
          if (f < 0) return "holds a negative number";
          break;
      }
    }
  }
  if (belowFloor * 100 > layout.floats * kMostBelowFloorPerHundred) {
    return "holds " + std::to_string(belowFloor) + " variances of almost nothing";
  }
  return std::nullopt;
}

std::optional<std::string> s3Problem(const std::filesystem::path& file, const std::string& head,
                                     std::uintmax_t size, bool gaussians, Values values) {
  S3Layout layout;
  if (auto problem = s3LayoutProblem(head, size, gaussians, layout)) return problem;
  return s3ValuesProblem(file, layout, values);
}

// The length-prefixed format description that binary model files begin
// with: after the prefix (a 32-bit length) the text itself.
bool beginsWithDescription(const std::string& head, std::size_t at) {
  constexpr std::string_view kBegin = "BEGIN FILE FORMAT DESCRIPTION";
  // A file shorter than its prefix has no description (compare would throw).
  return at <= head.size() && head.compare(at, kBegin.size(), kBegin) == 0 &&
         head.find("END FILE FORMAT DESCRIPTION", at) != std::string::npos;
}

// Whether text is a subvector specification the library's parser takes
// without ending the process: groups split by "/", each a list split by ","
// of dimensions "N" or ranges "N-M" (N <= M), no dimension twice. The
// library ends the process on anything else (a negative number, a stray
// delimiter, a repeated dimension). Dimensions stay below kMostDimensions:
// the parser lists a range one dimension at a time.
bool isSubvectorSpec(const std::string& text) {
  constexpr long kMostDimensions = 4096;
  std::vector<bool> seen(kMostDimensions, false);
  std::size_t at = 0;
  const auto number = [&](long& value) {
    const std::size_t start = at;
    while (at < text.size() && text[at] >= '0' && text[at] <= '9' && at - start < 5) ++at;
    if (at == start || (at < text.size() && text[at] >= '0' && text[at] <= '9')) return false;
    value = std::stol(text.substr(start, at - start));
    return value < kMostDimensions;
  };
  while (true) {
    long first = 0;
    if (!number(first)) return false;
    long last = first;
    if (at < text.size() && text[at] == '-') {
      ++at;
      if (!number(last) || last < first) return false;
    }
    for (long d = first; d <= last; ++d) {
      if (seen[static_cast<std::size_t>(d)]) return false;
      seen[static_cast<std::size_t>(d)] = true;
    }
    if (at == text.size()) return true;
    if (text[at] != ',' && text[at] != '/') return false;
    ++at;
  }
}

// The feature types the library knows by name. Any other name it reads as
// a list of stream lengths, and ends the process when that fails; a known
// one that does not fit the model it refuses, and the model is passed over.
constexpr std::string_view kFeatureTypes[] = {"s2_4x", "s3_1x39",   "1s_c_d_dd", "1s_c_d_ld_dd", "1s_c_dd",
                                              "1s_c_d", "1s_c", "cep_dcep", "1s_c_wd_dd"};

// The front end's options that the library cannot work with: no filters at
// all (-nfilt 0) it takes without question, and every frame is alike (the
// model hears one phrase in all sound); a malformed -svspec or a -feat of
// no known name ends the process in its parser.
std::optional<std::string> featureProblem(const std::string& text) {
  std::istringstream lines(text);
  std::string name;
  std::string value;
  // The filter bank's band, which the library's front end ends the process
  // over when its upper edge lies below its lower (its defaults where the
  // file names none). An upper edge above half the sample rate it refuses,
  // and the model is passed over.
  double band[2] = {133.33334, 6855.4976};  // -lowerf, -upperf
  const char* const bandNames[2] = {"-lowerf", "-upperf"};
  while (lines >> name) {
    if (!(lines >> value)) break;
    for (int i = 0; i < 2; ++i) {
      if (name != bandNames[i]) continue;
      char* end = nullptr;
      band[i] = std::strtod(value.c_str(), &end);
      if (end == value.c_str() || *end != '\0' || !std::isfinite(band[i])) {
        return "gives " + name + " " + value + ", not a number";
      }
    }
    if (name == "-nfilt") {
      char* end = nullptr;
      const long filters = std::strtol(value.c_str(), &end, 10);
      if (end == value.c_str() || *end != '\0' || filters < 1) {
        return "gives -nfilt " + value + ", not a number of filters";
      }
    } else if (name == "-svspec" && !isSubvectorSpec(value)) {
      return "gives -svspec " + value + ", not a list of feature dimensions";
    } else if (name == "-feat" && std::find(std::begin(kFeatureTypes), std::end(kFeatureTypes), value) ==
                                      std::end(kFeatureTypes)) {
      return "gives -feat " + value + ", a front end the recogniser does not know";
    }
  }
  if (!(band[0] < band[1])) {
    return "gives a filter band from " + std::to_string(band[0]) + " to " + std::to_string(band[1]) +
           " Hz, whose upper edge is not above its lower";
  }
  return std::nullopt;
}

std::optional<std::string> modelFileProblem(const std::filesystem::path& file, ModelFile::Kind kind) {
  std::error_code ec;
  const std::uintmax_t size = std::filesystem::file_size(file, ec);
  if (ec) return "cannot be read";
  if (size == 0) return "is empty";
  const std::string head = readHead(file);
  if (head.empty()) return "cannot be read";
  switch (kind) {
    case ModelFile::Kind::Means:
      return s3Problem(file, head, size, true, Values::Means);
    case ModelFile::Kind::Variances:
      return s3Problem(file, head, size, true, Values::Variances);
    case ModelFile::Kind::FloatArray:
      return s3Problem(file, head, size, false, Values::Probabilities);
    case ModelFile::Kind::Definition:
      if (head.rfind("BMDF", 0) == 0 || head.rfind("FDMB", 0) == 0) {
        // magic, version, description length, description, then the tables
        if (!beginsWithDescription(head, 12)) return "has a damaged header";
        if (size < 1024) return "is too short for a model definition";
        return std::nullopt;
      }
      if (head.rfind("0.3", 0) == 0 && head.find("n_base") != std::string::npos &&
          head.find("n_tied_state") != std::string::npos) {
        return std::nullopt;
      }
      return "is not a model definition (0.3 or BMDF)";
    case ModelFile::Kind::Senones:
      if (!beginsWithDescription(head, 4)) return "has a damaged header";
      if (size < 1024) return "is too short for mixture weights";
      return std::nullopt;
    case ModelFile::Kind::Features:
    case ModelFile::Kind::Text:
      if (size > kMaximumTextBytes) return "is far too long";
      for (const char c : head) {
        const auto u = static_cast<unsigned char>(c);
        if (u < 0x20 && c != '\n' && c != '\r' && c != '\t') return "is not text";
      }
      if (kind == ModelFile::Kind::Features) return featureProblem(head);
      return std::nullopt;
  }
  return std::nullopt;
}

}  // namespace

SpeechModelPaths SpeechModelPaths::debianDefault() {
  return {"/usr/share/pocketsphinx/model/en-us/en-us",
          "/usr/share/pocketsphinx/model/en-us/cmudict-en-us.dict"};
}

SpeechModelPaths SpeechModelPaths::forProgram(const std::string& programDir,
                                               std::optional<OrvimError>* shippedModelProblem) {
  SpeechModelPaths paths = debianDefault();
  const std::string shipped = programDir + "/model";
  std::error_code ec;
  if (!std::filesystem::is_directory(shipped, ec)) return paths;
  SpeechModelPaths own = paths;
  own.acousticModelDir = shipped;
  try {
    own.checkAcousticModel();
    return own;
  } catch (const OrvimError& error) {
    if (shippedModelProblem != nullptr) {
      *shippedModelProblem = OrvimError(error.number(), error.messageText() + "; the model of " +
                                                            paths.acousticModelDir + " is used instead");
    }
  }
  return paths;
}

SpeechModelPaths SpeechModelPaths::forProgram(const std::string& programDir, const std::string& userModelDir,
                                               std::optional<OrvimError>* modelProblem) {
  std::optional<OrvimError> shippedProblem;
  const SpeechModelPaths standard = forProgram(programDir, &shippedProblem);
  std::error_code ec;
  if (!userModelDir.empty() && std::filesystem::is_directory(userModelDir, ec)) {
    SpeechModelPaths own = standard;
    own.acousticModelDir = userModelDir;
    try {
      own.checkAcousticModel();
      return own;
    } catch (const OrvimError& error) {
      if (modelProblem != nullptr) {
        std::string text = error.messageText() + "; the model of " + standard.acousticModelDir + " is used instead";
        if (shippedProblem) text += " (" + shippedProblem->messageText() + ")";
        *modelProblem = OrvimError(error.number(), text);
      }
      return standard;
    }
  }
  if (modelProblem != nullptr && shippedProblem) *modelProblem = shippedProblem;
  return standard;
}

void SpeechModelPaths::checkAcousticModel() const {
  namespace fs = std::filesystem;
  const auto missing = [this](const std::string& file) {
    throw OrvimError(toInt(ErrorNumber::ModelMissing),
                     "The speech model is not installed: " + acousticModelDir + "/" + file + " is missing");
  };
  const auto present = [this](const char* file) {
    std::error_code ec;
    return fs::is_regular_file(fs::path(acousticModelDir) / file, ec);
  };
  for (const ModelFile& file : kModelFiles) {
    // A FIFO would hold the library's loader for ever, a device feed it
    // without end: anything there that is no regular file is damage.
    std::error_code ec;
    const fs::file_status status = fs::status(fs::path(acousticModelDir) / file.name, ec);
    if (fs::exists(status) && !fs::is_regular_file(status)) {
      throw OrvimError(toInt(ErrorNumber::ModelDamaged), "The speech model is damaged: " + acousticModelDir + "/" +
                                                              file.name + " is not a regular file");
    }
    if (present(file.name)) {
      const std::optional<std::string> problem = modelFileProblem(fs::path(acousticModelDir) / file.name, file.kind);
      if (problem) {
        throw OrvimError(toInt(ErrorNumber::ModelDamaged),
                         "The speech model is damaged: " + acousticModelDir + "/" + file.name + " " + *problem);
      }
    } else if (file.need == ModelFile::Need::Required) {
      missing(file.name);
    }
  }
  if (!present("mixture_weights") && !present("sendump")) missing("mixture_weights (or sendump)");
}

void SpeechModelPaths::check() const {
  checkAcousticModel();
  std::error_code ec;
  if (!std::filesystem::is_regular_file(dictionaryPath, ec)) {
    throw OrvimError(toInt(ErrorNumber::ModelMissing),
                     "The speech model's dictionary is not installed: " + dictionaryPath + " is missing");
  }
}

}  // namespace orvim
