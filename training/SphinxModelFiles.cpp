/*
 * Reads and converts the model files that the training programs need in another form.
 * readFeatParams turns a parameter file into a map, and writeMixtureWeights unpacks a sendump into
 * normalised float weights. The latter reads the whole input into memory and checks its size
 * against the header before it opens the output, so a damaged sendump leaves an existing output
 * file untouched.
 */
#include "training/SphinxModelFiles.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>
#include <vector>

namespace orvim {

std::map<std::string, std::string> readFeatParams(const std::string& path) {
  std::map<std::string, std::string> params;
  std::ifstream in(path);
  std::string name, value;
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream words(line);
    // A line with fewer than two words is skipped, words after the second are ignored, and a
    // repeated name keeps its last value. A file that cannot be opened gives an empty map.
    if (words >> name >> value) params[name] = value;
  }
  return params;
}

// Rebuilds sphinxtrain's mixture_weights from the decoder's quantised
// sendump: for each stream and codeword one byte per senone, the weight's
// negative log in base 1.0001 shifted right by 10 bits. Returns the reason
// when it cannot.
std::optional<std::string> writeMixtureWeights(const std::string& sendump, const std::string& out) {
  // A file that cannot be opened reads as empty, so the first int32 below fails and it is reported
  // as damaged.
  std::ifstream in(sendump, std::ios::binary);
  const std::string data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::size_t pos = 0;
  const auto int32 = [&]() -> std::optional<std::int32_t> {
    if (pos + 4 > data.size()) return std::nullopt;
    std::uint32_t v = 0;
    // Low byte first whatever the machine's order: bytes 01 02 00 00 give 1 + 2 * 256 = 513.
    for (int i = 0; i < 4; ++i) v |= static_cast<std::uint32_t>(static_cast<unsigned char>(data[pos + i])) << (8 * i);
    pos += 4;
    return static_cast<std::int32_t>(v);
  };
  const auto text = [&](std::int32_t n) -> std::optional<std::string> {
    // The sign is tested before the cast, which would turn a negative length into a huge one.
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
    // A zero length ends the header; the two counts follow directly after it.
    if (*n == 0) break;
    const auto line = text(*n);
    if (!line) return damaged;
    const auto blank = line->find(' ');
    // "feature_count 4" is stored as key "feature_count" with value "4"; a line without a blank
    // becomes a key with an empty value.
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
  // Undoes the shift and the log: v = 0 gives 1, v = 1 gives 1.0001^-1024, about 0.903, and v =
  // 255 about 4.6e-12. No entry is zero, so the total divided by below is always positive.
  for (int v = 0; v < 256; ++v) table[v] = static_cast<float>(std::pow(1.0001, -1024.0 * v));
  std::vector<float> weights(ns * nf * nd);
  for (std::size_t s = 0; s < ns; ++s) {
    for (std::size_t f = 0; f < nf; ++f) {
      double total = 0.0;
      float* row = &weights[(s * nf + f) * nd];
      for (std::size_t d = 0; d < nd; ++d) {
        // The input runs through the senones fastest, the output through the densities. With one
        // stream, 2 densities and 3 senones, senone 2 at density 0 is read from q[2] and lands in
        // weights[4].
        row[d] = table[q[(f * nd + d) * ns + s]];
        total += row[d];
      }
      // Quantising leaves sums that are only near 1, so each row is scaled to add up to 1.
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
  // The sizes go out in the nesting order of weights, senone, stream, density, followed by the
  // number of floats.
  word(static_cast<std::uint32_t>(ns));
  word(static_cast<std::uint32_t>(nf));
  word(static_cast<std::uint32_t>(nd));
  word(static_cast<std::uint32_t>(ns * nf * nd));
  for (const float w : weights) {
    std::uint32_t bits = 0;
    // memcpy takes the float's bits unchanged, so that word can write them low byte first like the
    // integers.
    std::memcpy(&bits, &w, 4);
    word(bits);
  }
  if (!file) return "cannot write " + out;
  return std::nullopt;
}

}  // namespace orvim
