/*
 * Reads a model folder's small files into memory and turns their JSON into a Config, refusing bad
 * values with ModelError. The three parsers share parseObject and the field helpers, and write
 * straight into the caller's Config, so a throw can leave it partly filled. Order matters:
 * parseModelConfig must run first, because parsePreprocessorConfig compares its feature size with
 * numMelBins, and the token lists of parseGenerationConfig are meant to replace those from
 * config.json.
 */
#include "speech/whisper/ModelFiles.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstring>

namespace orvim::whisper {

// Syntax errors carry the byte offset Qt reports, which helps find damage in a long file. Valid
// JSON whose top level is an array is refused separately.
QJsonObject parseObject(std::string_view json, const std::string& fileName) {
  QJsonParseError error;
  const QJsonDocument doc =
      QJsonDocument::fromJson(QByteArray(json.data(), static_cast<qsizetype>(json.size())), &error);
  if (error.error != QJsonParseError::NoError) {
    throw ModelError(fileName + ": not JSON (" + error.errorString().toStdString() + " at byte " +
                     std::to_string(error.offset) + ")");
  }
  if (!doc.isObject()) throw ModelError(fileName + ": not a JSON object");
  return doc.object();
}

namespace {

// A whole number in [low, high], or ModelError naming the field.
int wholeField(const QJsonObject& object, const char* key, int low, int high, const std::string& fileName) {
  const QJsonValue value = object.value(key);
  if (value.isUndefined()) throw ModelError(fileName + ": " + key + " is missing");
  // Anything but a number becomes NaN, which fails the range test because that test is written as
  // a negated "inside". So 80 and 80.0 pass, while 80.5, "80" and null are refused. The range
  // check also comes before the cast, which keeps the conversion to int defined.
  const double d = value.toDouble(std::nan(""));
  if (!value.isDouble() || !(d >= low && d <= high) || std::floor(d) != d) {
    throw ModelError(fileName + ": " + key + " is not a whole number from " + std::to_string(low) + " to " +
                     std::to_string(high));
  }
  return static_cast<int>(d);
}

// Returns false and leaves out untouched when the key is absent or null, which is how an earlier
// file's list survives. A list that is present replaces the old one entirely, and an empty list
// clears it.
bool tokenList(const QJsonObject& object, const char* key, std::vector<int>& out, const std::string& fileName) {
  const QJsonValue value = object.value(key);
  if (value.isUndefined() || value.isNull()) return false;
  if (!value.isArray()) throw ModelError(fileName + ": " + key + " is not a list of token ids");
  out.clear();
  for (const QJsonValue& v : value.toArray()) {
    const double d = v.toDouble(-1.0);
    // The upper bound keeps the cast within int; a non-number takes the default -1 and fails as
    // well.
    if (!v.isDouble() || !(d >= 0.0 && d < 1e7) || std::floor(d) != d) {
      throw ModelError(fileName + ": " + key + " is not a list of token ids");
    }
    out.push_back(static_cast<int>(d));
  }
  return true;
}

}  // namespace

std::string readModelFile(const std::string& folder, const std::string& name, std::size_t maxBytes) {
  const std::string path = folder + "/" + name;
  // O_NONBLOCK: a FIFO in the folder must not hang the loader; it is refused
  // as not a regular file below.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) {
    throw ModelError(name + (errno == ENOENT ? std::string(": missing")
                                             : ": cannot be opened (" + std::string(std::strerror(errno)) + ")"));
  }
  struct stat st {};
  // The type is checked on the open descriptor, not on the path, so the file checked is the very
  // file read, even if the name is replaced meanwhile.
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    throw ModelError(name + ": not a regular file");
  }
  // The size is tested before the buffer is allocated, so an oversized file costs no memory.
  if (static_cast<std::uint64_t>(st.st_size) > maxBytes) {
    ::close(fd);
    throw ModelError(name + ": too large (" + std::to_string(st.st_size) + " bytes)");
  }
  std::string text(static_cast<std::size_t>(st.st_size), '\0');
  std::size_t have = 0;
  // One read may return fewer bytes than asked for, so the loop goes on from have. A signal that
  // interrupts the call before any data arrives just repeats it.
  while (have < text.size()) {
    const ssize_t got = ::read(fd, text.data() + have, text.size() - have);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    have += static_cast<std::size_t>(got);
  }
  ::close(fd);
  // If the file ends sooner than fstat said, this cuts off the zero bytes the buffer was filled
  // with.
  text.resize(have);
  return text;
}

void parseModelConfig(std::string_view json, Config& config) {
  const std::string file = "config.json";
  const QJsonObject o = parseObject(json, file);
  const QString type = o.value("model_type").toString();
  // A missing model_type is let through. One that is present but not a string reads as an empty
  // string and is refused.
  if (!o.value("model_type").isUndefined() && type != "whisper") {
    throw ModelError(file + ": a model of type \"" + type.toStdString() + "\", not whisper");
  }
  config.numMelBins = wholeField(o, "num_mel_bins", 1, 512, file);
  config.dModel = wholeField(o, "d_model", 1, 8192, file);
  config.encoderLayers = wholeField(o, "encoder_layers", 1, 128, file);
  config.encoderHeads = wholeField(o, "encoder_attention_heads", 1, 256, file);
  config.encoderFfnDim = wholeField(o, "encoder_ffn_dim", 1, 65536, file);
  config.decoderLayers = wholeField(o, "decoder_layers", 1, 128, file);
  config.decoderHeads = wholeField(o, "decoder_attention_heads", 1, 256, file);
  config.decoderFfnDim = wholeField(o, "decoder_ffn_dim", 1, 65536, file);
  config.maxSourcePositions = wholeField(o, "max_source_positions", 1, 1 << 16, file);
  config.maxTargetPositions = wholeField(o, "max_target_positions", 1, 1 << 16, file);
  config.vocabSize = wholeField(o, "vocab_size", 1, 1 << 22, file);
  // Each head takes an equal share of the width: 384 with 6 heads gives 64 each, while 384 with 5
  // would leave a remainder. The ranges above start at 1, so neither modulo divides by zero.
  if (config.dModel % config.encoderHeads != 0 || config.dModel % config.decoderHeads != 0) {
    throw ModelError(file + ": d_model is not a multiple of the attention heads");
  }
  // The English-only models have 51864 tokens, the multilingual ones more,
  // as the reference tells them apart.
  config.multilingual = config.vocabSize >= 51865;
  tokenList(o, "suppress_tokens", config.suppressTokens, file);
  tokenList(o, "begin_suppress_tokens", config.beginSuppressTokens, file);
}

void parseGenerationConfig(std::string_view json, Config& config) {
  const std::string file = "generation_config.json";
  const QJsonObject o = parseObject(json, file);
  tokenList(o, "suppress_tokens", config.suppressTokens, file);
  tokenList(o, "begin_suppress_tokens", config.beginSuppressTokens, file);
}

void parsePreprocessorConfig(std::string_view json, Config& config) {
  const std::string file = "preprocessor_config.json";
  const QJsonObject o = parseObject(json, file);
  // Compared with the value already in config, so config.json must have been parsed before this.
  const int features = wholeField(o, "feature_size", 1, 512, file);
  if (features != config.numMelBins) {
    throw ModelError(file + ": feature_size " + std::to_string(features) + ", config.json has " +
                     std::to_string(config.numMelBins) + " mel bins");
  }
  config.nFft = wholeField(o, "n_fft", 16, 8192, file);
  // nFft is assigned first because it is the upper limit here: a hop may be as long as the
  // transform but no longer.
  config.hopLength = wholeField(o, "hop_length", 1, config.nFft, file);
  // Both limits are equal, so 16000 is the one rate accepted.
  config.samplingRate = wholeField(o, "sampling_rate", 16000, 16000, file);
}

}  // namespace orvim::whisper
