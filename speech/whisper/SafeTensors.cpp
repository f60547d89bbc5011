/*
 * Opens a safetensors file, validates its header once, and afterwards reads single tensors from
 * disk on request, widened to 32-bit floats. The constructor reads the length prefix and the JSON
 * header, and parseHeader turns that into a list of tensors whose byte ranges are proven to fit
 * the file, match their shapes and not overlap. Later calls rely on those checks: find hands out
 * entries of that list, and read uses their offsets without testing them again. The descriptor
 * stays open for the object's whole life, since tensor data is not kept in memory.
 */
#include "speech/whisper/SafeTensors.h"

#include "speech/whisper/WhisperModel.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <limits>

namespace orvim::whisper {
namespace {

// The hub's headers run to some tens of kilobytes; a bound keeps a corrupt
// length from asking for gigabytes.
constexpr std::uint64_t kMaxHeaderBytes = 64u << 20;
constexpr std::size_t kMaxDimensions = 8;

// Bytes one element takes in the file, not in memory, where read always produces 4-byte floats.
std::size_t elementBytes(TensorType type) {
  switch (type) {
    case TensorType::F32:
      return 4;
    case TensorType::F16:
    case TensorType::BF16:
      return 2;
  }
  return 4;
}

// Rebuilds the bits of a half as a float: the sign moves up 16 places, the 10-bit mantissa 13
// places, and the exponent bias changes from 15 to 127. For example, 0x3C00 has exponent 15, which
// becomes 127, giving 1.0.
float halfToFloat(std::uint16_t h) {
  const std::uint32_t sign = static_cast<std::uint32_t>(h & 0x8000u) << 16;
  std::uint32_t exponent = (h >> 10) & 0x1fu;
  std::uint32_t mantissa = h & 0x3ffu;
  std::uint32_t bits;
  if (exponent == 0) {
    if (mantissa == 0) {
      bits = sign;
    } else {  // subnormal: normalise
      // Starts from the exponent of the smallest normal half and lowers it once per shift until
      // the leading 1 reaches bit 10, where it becomes implicit. For 0x0001 that takes ten shifts,
      // from 113 to 103, giving 2^-24.
      exponent = 127 - 15 + 1;
      while ((mantissa & 0x400u) == 0) {
        mantissa <<= 1;
        --exponent;
      }
      mantissa &= 0x3ffu;
      bits = sign | (exponent << 23) | (mantissa << 13);
    }
  } else if (exponent == 0x1f) {
    // Infinity keeps a zero mantissa, and NaN keeps its payload bits.
    bits = sign | 0x7f800000u | (mantissa << 13);
  } else {
    bits = sign | ((exponent + 127 - 15) << 23) | (mantissa << 13);
  }
  return std::bit_cast<float>(bits);
}

// A JSON number that is a whole, non-negative value a 64-bit offset can hold
// exactly (JSON numbers arrive as doubles: 2^53 is the exact limit).
bool wholeNumber(const QJsonValue& value, std::uint64_t& out) {
  if (!value.isDouble()) return false;
  const double d = value.toDouble();
  // The first test is negated so that NaN would fail it too.
  if (!(d >= 0.0) || d > 9007199254740992.0 || std::floor(d) != d) return false;
  out = static_cast<std::uint64_t>(d);
  return true;
}

}  // namespace

// An empty shape is a scalar and gives 1; a zero dimension gives 0. For entries from parseHeader
// the product cannot overflow, as their count was bounded there.
std::int64_t TensorInfo::elements() const {
  std::int64_t n = 1;
  for (std::int64_t d : shape) n *= d;
  return n;
}

// Works on the header text and the size of the data area alone, with no file access. Offsets are
// relative to the start of the data area, not of the file. The result is ordered by begin, not by
// name.
std::vector<TensorInfo> SafeTensorsFile::parseHeader(std::string_view header, std::uint64_t dataBytes,
                                                     const std::string& fileName) {
  const auto fail = [&](const std::string& what) { return ModelError(fileName + ": " + what); };
  QJsonParseError parseError;
  const QJsonDocument doc = QJsonDocument::fromJson(
      QByteArray(header.data(), static_cast<qsizetype>(header.size())), &parseError);
  if (parseError.error != QJsonParseError::NoError || !doc.isObject()) {
    throw fail("the header is not a JSON object");
  }
  const QJsonObject root = doc.object();
  std::vector<TensorInfo> tensors;
  for (auto it = root.begin(); it != root.end(); ++it) {
    const std::string name = it.key().toStdString();
    // This reserved key holds free-form notes about the file and describes no tensor.
    if (name == "__metadata__") continue;
    if (!it.value().isObject()) throw fail("tensor " + name + " is not described by an object");
    const QJsonObject entry = it.value().toObject();
    TensorInfo info;
    info.name = name;
    const QString dtype = entry.value("dtype").toString();
    if (dtype == "F32") {
      info.type = TensorType::F32;
    } else if (dtype == "F16") {
      info.type = TensorType::F16;
    } else if (dtype == "BF16") {
      info.type = TensorType::BF16;
    } else {
      throw fail("tensor " + name + " has the data type \"" + dtype.toStdString() +
                 "\" (F32, F16 or BF16 are read)");
    }
    const QJsonValue shapeValue = entry.value("shape");
    if (!shapeValue.isArray() || shapeValue.toArray().size() > static_cast<qsizetype>(kMaxDimensions)) {
      throw fail("tensor " + name + " has no usable shape");
    }
    // The product is bounded by the byte range below; stop before it could
    // overflow.
    std::uint64_t count = 1;
    for (const QJsonValue& d : shapeValue.toArray()) {
      std::uint64_t dim = 0;
      if (!wholeNumber(d, dim)) throw fail("tensor " + name + " has no usable shape");
      info.shape.push_back(static_cast<std::int64_t>(dim));
      // Dividing the limit avoids the overflow that multiplying first could cause: with count at
      // 2^40, a dimension of 2^30 is refused because 2^62 / 2^30 is only 2^32. A zero dimension is
      // skipped to avoid dividing by zero, and then makes the count zero.
      if (dim != 0 && count > (std::uint64_t{1} << 62) / dim) throw fail("tensor " + name + " is too large");
      count *= dim;
    }
    const QJsonValue offsets = entry.value("data_offsets");
    if (!offsets.isArray() || offsets.toArray().size() != 2 || !wholeNumber(offsets.toArray()[0], info.begin) ||
        !wholeNumber(offsets.toArray()[1], info.end) || info.end < info.begin) {
      throw fail("tensor " + name + " has no usable data_offsets");
    }
    if (info.end > dataBytes) throw fail("tensor " + name + " runs past the end of the file");
    // The first test keeps the multiplication by at most 4 within 64 bits. The range must match
    // exactly: a 384 by 80 F16 tensor needs 61440 bytes, no more and no less.
    if (count > (std::uint64_t{1} << 60) || count * elementBytes(info.type) != info.end - info.begin) {
      throw fail("tensor " + name + " takes " + std::to_string(info.end - info.begin) +
                 " bytes, its shape needs " + std::to_string(count * elementBytes(info.type)));
    }
    tensors.push_back(std::move(info));
  }
  std::sort(tensors.begin(), tensors.end(),
            [](const TensorInfo& a, const TensorInfo& b) { return a.begin < b.begin; });
  // Once sorted by begin, comparing neighbours is enough: if each tensor starts at or after the
  // end of the one before, no two can overlap. Gaps between tensors are accepted.
  for (std::size_t i = 1; i < tensors.size(); ++i) {
    if (tensors[i].begin < tensors[i - 1].end) {
      throw fail("tensors " + tensors[i - 1].name + " and " + tensors[i].name + " overlap");
    }
  }
  return tensors;
}

SafeTensorsFile::SafeTensorsFile(const std::string& path, std::string fileName) : m_fileName(std::move(fileName)) {
  const auto fail = [&](const std::string& what) { return ModelError(m_fileName + ": " + what); };
  m_fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (m_fd < 0) {
    throw fail(errno == ENOENT ? std::string("missing") : std::string("cannot be opened (") + std::strerror(errno) + ")");
  }
  // A constructor that throws never has its destructor run, so the descriptor must be closed in
  // the handler.
  try {
    struct stat st {};
    if (::fstat(m_fd, &st) != 0 || !S_ISREG(st.st_mode)) throw fail("not a regular file");
    const auto fileBytes = static_cast<std::uint64_t>(st.st_size);
    unsigned char lengthBytes[8];
    if (fileBytes < 8 || ::pread(m_fd, lengthBytes, 8, 0) != 8) throw fail("truncated (no header)");
    std::uint64_t headerBytes = 0;
    // The length is stored with its lowest byte first, so the loop runs from the last byte down:
    // 10 01 followed by six zero bytes (hex) gives 0x110, or 272.
    for (int i = 7; i >= 0; --i) headerBytes = (headerBytes << 8) | lengthBytes[i];
    // Subtracting from fileBytes, already known to be at least 8, cannot wrap, whereas adding 8 to
    // a huge headerBytes could.
    if (headerBytes > fileBytes - 8) throw fail("truncated (the header runs past the end of the file)");
    if (headerBytes > kMaxHeaderBytes) throw fail("corrupt (a header of " + std::to_string(headerBytes) + " bytes)");
    std::string header(headerBytes, '\0');
    if (::pread(m_fd, header.data(), headerBytes, 8) != static_cast<ssize_t>(headerBytes)) {
      throw fail("truncated (the header cannot be read)");
    }
    // Data begins after the 8-byte length and the header; read adds each tensor's begin to this.
    m_dataStart = 8 + headerBytes;
    m_tensors = parseHeader(header, fileBytes - m_dataStart, m_fileName);
  } catch (...) {
    ::close(m_fd);
    throw;
  }
}

SafeTensorsFile::~SafeTensorsFile() { ::close(m_fd); }

// The pointer refers into m_tensors, so it must not be used after this object is gone. The scan is
// linear, and an unknown name gives nullptr.
const TensorInfo* SafeTensorsFile::find(std::string_view name) const {
  for (const TensorInfo& t : m_tensors) {
    if (t.name == name) return &t;
  }
  return nullptr;
}

// The caller must provide room for tensor.elements() floats at out, and tensor should be an entry
// of this file. Each pread names its own offset, so reads do not depend on a shared file position.
// A failure part-way throws and may leave out partly written.
void SafeTensorsFile::read(const TensorInfo& tensor, float* out) const {
  const std::uint64_t bytes = tensor.end - tensor.begin;
  const auto readBytes = [&](void* into, std::uint64_t count, std::uint64_t at) {
    auto* p = static_cast<char*>(into);
    while (count > 0) {
      // Large tensors are read in pieces of at most 1 GiB, and short reads simply continue from
      // where they stopped.
      const ssize_t got = ::pread(m_fd, p, std::min<std::uint64_t>(count, 1u << 30), static_cast<off_t>(at));
      if (got < 0 && errno == EINTR) continue;
      if (got <= 0) throw ModelError(m_fileName + ": truncated (tensor " + tensor.name + " cannot be read)");
      p += got;
      at += static_cast<std::uint64_t>(got);
      count -= static_cast<std::uint64_t>(got);
    }
  };
  const std::uint64_t at = m_dataStart + tensor.begin;
  switch (tensor.type) {
    case TensorType::F32:
      // F32 bytes go straight into out unconverted, so this path needs no second buffer.
      readBytes(out, bytes, at);
      return;
    case TensorType::F16:
    case TensorType::BF16: {
      std::vector<std::uint16_t> raw(bytes / 2);
      readBytes(raw.data(), bytes, at);
      const bool half = tensor.type == TensorType::F16;
      for (std::size_t i = 0; i < raw.size(); ++i) {
        // A BF16 value is the upper half of a float, so shifting it up 16 bits is the whole
        // conversion: 0x3F80 becomes 0x3F800000, which is 1.0.
        out[i] = half ? halfToFloat(raw[i]) : std::bit_cast<float>(static_cast<std::uint32_t>(raw[i]) << 16);
      }
      return;
    }
  }
}

}  // namespace orvim::whisper
