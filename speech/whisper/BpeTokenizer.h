#pragma once
// The model's byte-level BPE tokenizer, read from vocab.json, merges.txt and
// added_tokens.json as the hub's tokenizer reads them: text is split by
// GPT-2's pre-tokenisation pattern, each piece's UTF-8 bytes are spelt in
// GPT-2's byte-to-character table, and the merges join them by rank.
// Text that itself spells a special token is taken as plain text.

#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "speech/whisper/WhisperModel.h"

namespace orvim::whisper {

class BpeTokenizer final : public Tokenizer {
public:
  // The three files' text; addedTokensJson may be empty (no added tokens).
  // ModelError names the file at fault.
  BpeTokenizer(std::string_view vocabJson, std::string_view mergesText, std::string_view addedTokensJson);
  static BpeTokenizer fromFolder(const std::string& folder);

  const std::string& bytes(int id) const override;
  std::vector<int> encode(std::string_view text) const override;
  std::string decode(std::span<const int> ids) const override;
  int find(std::string_view tokenText) const override;
  int size() const override { return static_cast<int>(m_bytes.size()); }

private:
  void bpe(const std::string& piece, std::vector<int>& out) const;

  std::unordered_map<std::string, int> m_ids;    // token text (byte table spelling) to id
  std::unordered_map<std::string, int> m_ranks;  // "left right" to merge rank
  std::vector<std::string> m_bytes;              // id to the bytes it stands for
  std::vector<bool> m_special;
};

}  // namespace orvim::whisper
