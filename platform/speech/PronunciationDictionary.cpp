#include "platform/speech/PronunciationDictionary.h"

#include <fstream>
#include <algorithm>
#include <string_view>
#include <unordered_set>
#include <sstream>

#include "platform/core/OrvimError.h"
#include "platform/speech/SpeechErrors.h"

namespace orvim {

PronunciationDictionary PronunciationDictionary::load(const std::string& path,
                                                      const std::set<std::string>& words) {
  std::ifstream in(path);
  if (!in) {
    throw OrvimError(toInt(SpeechErrorNumber::ModelMissing),
                     "The speech model's dictionary cannot be read: " + path);
  }
  // The dictionary has over 100,000 lines and is read while the window
  // starts, so the whole file is scanned in place and only the lines of the
  // grammar's words are taken apart.
  in.seekg(0, std::ios::end);
  std::string text(static_cast<std::size_t>(std::max<std::streamoff>(0, in.tellg())), '\0');
  in.seekg(0, std::ios::beg);
  in.read(text.data(), static_cast<std::streamsize>(text.size()));
  text.resize(static_cast<std::size_t>(in.gcount()));
  const std::unordered_set<std::string_view> wanted(words.begin(), words.end());
  PronunciationDictionary dict;
  std::string_view rest(text);
  while (!rest.empty()) {
    const auto newline = rest.find('\n');
    const std::string_view line = rest.substr(0, newline);
    rest = newline == std::string_view::npos ? std::string_view() : rest.substr(newline + 1);
    // The word ends at the first blank, or at "(" in "word(2)", the second
    // pronunciation of "word".
    std::size_t end = 0;
    std::size_t wordEnd = std::string_view::npos;
    while (end < line.size() && line[end] != ' ' && line[end] != '\t') {
      if (line[end] == '(' && wordEnd == std::string_view::npos && end > 0) wordEnd = end;
      ++end;
    }
    if (end == line.size() || end == 0) continue;
    const std::string_view word = line.substr(0, wordEnd == std::string_view::npos ? end : wordEnd);
    if (wanted.count(word) == 0) continue;
    std::istringstream phones{std::string(line.substr(end))};
    std::string phone;
    std::string pron;
    while (phones >> phone) {
      if (phone == "#") break;  // a comment follows
      if (!pron.empty()) pron += ' ';
      pron += phone;
    }
    if (!pron.empty()) dict.m_entries[std::string(word)].push_back(pron);
  }
  return dict;
}

const std::vector<std::string>& PronunciationDictionary::pronunciations(
    const std::string& word) const {
  // Static, so that the reference returned for an unknown word stays valid; one for a known word
  // lasts only as long as its entry.
  static const std::vector<std::string> kNone;
  const auto it = m_entries.find(word);
  return it == m_entries.end() ? kNone : it->second;
}

}  // namespace orvim
