#include "speech/whisper/BpeTokenizer.h"

#include "speech/whisper/ModelFiles.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>
#include <QRegularExpression>
#include <QString>

#include <array>
#include <climits>
#include <cmath>

#include <unistd.h>

namespace orvim::whisper {
namespace {

// GPT-2's table: the printable bytes stand for themselves, the others are
// given the characters from U+0100 on, in byte order.
const std::array<char32_t, 256>& byteToCharacter() {
  static const std::array<char32_t, 256> table = [] {
    std::array<char32_t, 256> t{};
    char32_t next = 256;
    for (int b = 0; b < 256; ++b) {
      const bool printable = (b >= '!' && b <= '~') || (b >= 0xa1 && b <= 0xac) || (b >= 0xae && b <= 0xff);
      t[static_cast<std::size_t>(b)] = printable ? static_cast<char32_t>(b) : next++;
    }
    return t;
  }();
  return table;
}

void appendUtf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xc0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3f));
  } else {
    out += static_cast<char>(0xe0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3f));
    out += static_cast<char>(0x80 | (c & 0x3f));
  }
}

// A token's text in the byte table's spelling back to the bytes it stands
// for. Characters outside the table (only in added tokens) stay as written.
std::string tableTextToBytes(const QString& text) {
  static const std::unordered_map<char32_t, unsigned char> reverse = [] {
    std::unordered_map<char32_t, unsigned char> r;
    for (int b = 0; b < 256; ++b) r[byteToCharacter()[static_cast<std::size_t>(b)]] = static_cast<unsigned char>(b);
    return r;
  }();
  std::string out;
  for (char32_t c : text.toUcs4()) {
    const auto it = reverse.find(c);
    if (it != reverse.end()) {
      out += static_cast<char>(it->second);
    } else {
      out += QString::fromUcs4(&c, 1).toStdString();
    }
  }
  return out;
}

// Token ids far past any Whisper vocabulary are a corrupt file, not a model.
constexpr int kMaxTokenId = 1 << 22;

}  // namespace

BpeTokenizer::BpeTokenizer(std::string_view vocabJson, std::string_view mergesText,
                           std::string_view addedTokensJson) {
  const auto add = [&](const QString& text, const QJsonValue& idValue, const std::string& file, bool special) {
    const double d = idValue.toDouble(-1.0);
    if (!idValue.isDouble() || !(d >= 0.0 && d < kMaxTokenId) || std::floor(d) != d) {
      throw ModelError(file + ": token \"" + text.toStdString() + "\" has no usable id");
    }
    const int id = static_cast<int>(d);
    if (static_cast<std::size_t>(id) >= m_bytes.size()) {
      m_bytes.resize(static_cast<std::size_t>(id) + 1);
      m_special.resize(static_cast<std::size_t>(id) + 1, false);
    }
    const std::string key = text.toStdString();
    m_ids[key] = id;
    m_bytes[static_cast<std::size_t>(id)] = special ? key : tableTextToBytes(text);
    m_special[static_cast<std::size_t>(id)] = special;
  };
  const QJsonObject vocab = parseObject(vocabJson, "vocab.json");
  if (vocab.isEmpty()) throw ModelError("vocab.json: no tokens");
  for (auto it = vocab.begin(); it != vocab.end(); ++it) {
    // <|endoftext|> is in the vocabulary of the English-only models.
    add(it.key(), it.value(), "vocab.json", it.key().startsWith("<|") && it.key().endsWith("|>"));
  }
  if (!addedTokensJson.empty()) {
    const QJsonObject added = parseObject(addedTokensJson, "added_tokens.json");
    for (auto it = added.begin(); it != added.end(); ++it) add(it.key(), it.value(), "added_tokens.json", true);
  }

  int rank = 0;
  std::size_t lineStart = 0;
  int lineNumber = 0;
  while (lineStart < mergesText.size()) {
    std::size_t lineEnd = mergesText.find('\n', lineStart);
    if (lineEnd == std::string_view::npos) lineEnd = mergesText.size();
    std::string_view line = mergesText.substr(lineStart, lineEnd - lineStart);
    lineStart = lineEnd + 1;
    ++lineNumber;
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (line.empty() || (lineNumber == 1 && line.starts_with("#version"))) continue;
    const std::size_t space = line.find(' ');
    if (space == std::string_view::npos || space == 0 || space + 1 == line.size() ||
        line.find(' ', space + 1) != std::string_view::npos) {
      throw ModelError("merges.txt: line " + std::to_string(lineNumber) + " is not two symbols");
    }
    m_ranks.emplace(std::string(line), rank++);
  }
}

BpeTokenizer BpeTokenizer::fromFolder(const std::string& folder) {
  const std::string vocab = readModelFile(folder, "vocab.json", 64u << 20);
  const std::string merges = readModelFile(folder, "merges.txt", 64u << 20);
  std::string added;
  try {
    added = readModelFile(folder, "added_tokens.json", 16u << 20);
  } catch (const ModelError&) {
    // The special tokens may all be in vocab.json; the model's load checks
    // that the ones it needs are there.
    if (::access((folder + "/added_tokens.json").c_str(), F_OK) == 0) throw;
  }
  return BpeTokenizer(vocab, merges, added);
}

const std::string& BpeTokenizer::bytes(int id) const {
  static const std::string none;
  if (id < 0 || id >= size()) return none;
  return m_bytes[static_cast<std::size_t>(id)];
}

int BpeTokenizer::find(std::string_view tokenText) const {
  const auto it = m_ids.find(std::string(tokenText));
  return it == m_ids.end() ? -1 : it->second;
}

void BpeTokenizer::bpe(const std::string& piece, std::vector<int>& out) const {
  // The piece's bytes in the table's spelling, one symbol per byte.
  std::vector<std::string> symbols;
  for (unsigned char b : piece) {
    std::string s;
    appendUtf8(s, byteToCharacter()[b]);
    symbols.push_back(std::move(s));
  }
  while (symbols.size() > 1) {
    int bestRank = INT_MAX;
    std::size_t best = 0;
    for (std::size_t i = 0; i + 1 < symbols.size(); ++i) {
      const auto it = m_ranks.find(symbols[i] + " " + symbols[i + 1]);
      if (it != m_ranks.end() && it->second < bestRank) {
        bestRank = it->second;
        best = i;
      }
    }
    if (bestRank == INT_MAX) break;
    // Every occurrence of the best pair merges in one pass, left to right.
    const std::string left = symbols[best];
    const std::string right = symbols[best + 1];
    std::vector<std::string> merged;
    for (std::size_t i = 0; i < symbols.size();) {
      if (i + 1 < symbols.size() && symbols[i] == left && symbols[i + 1] == right) {
        merged.push_back(left + right);
        i += 2;
      } else {
        merged.push_back(symbols[i]);
        ++i;
      }
    }
    symbols = std::move(merged);
  }
  for (const std::string& s : symbols) {
    const auto it = m_ids.find(s);
    // A byte every vocabulary of this kind has; a vocabulary without it
    // cannot spell the text, and the symbol is left out.
    if (it != m_ids.end()) out.push_back(it->second);
  }
}

std::vector<int> BpeTokenizer::encode(std::string_view text) const {
  static const QRegularExpression pattern(
      QStringLiteral(R"('s|'t|'re|'ve|'m|'ll|'d| ?\p{L}+| ?\p{N}+| ?[^\s\p{L}\p{N}]+|\s+(?!\S)|\s+)"),
      QRegularExpression::UseUnicodePropertiesOption);
  std::vector<int> ids;
  const QString input = QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
  auto matches = pattern.globalMatch(input);
  while (matches.hasNext()) {
    bpe(matches.next().captured(0).toStdString(), ids);
  }
  return ids;
}

std::string BpeTokenizer::decode(std::span<const int> ids) const {
  std::string raw;
  for (int id : ids) {
    if (id < 0 || id >= size() || m_special[static_cast<std::size_t>(id)]) continue;
    raw += m_bytes[static_cast<std::size_t>(id)];
  }
  // Bytes cut inside a character become U+FFFD, as the reference decodes.
  return QString::fromUtf8(raw.data(), static_cast<qsizetype>(raw.size())).toStdString();
}

}  // namespace orvim::whisper
