#include "platform/speech/PronunciationDictionary.h"

#include <fstream>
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
  PronunciationDictionary dict;
  std::string line;
  while (std::getline(in, line)) {
    const auto end = line.find_first_of(" \t");
    if (end == std::string::npos || end == 0) continue;
    // "word(2)" is the second pronunciation of "word".
    std::string word = line.substr(0, end);
    const auto paren = word.find('(');
    if (paren != std::string::npos && paren > 0) word.resize(paren);
    if (words.count(word) == 0) continue;
    std::istringstream phones(line.substr(end));
    std::string phone;
    std::string pron;
    while (phones >> phone) {
      if (phone == "#") break;  // a comment follows
      if (!pron.empty()) pron += ' ';
      pron += phone;
    }
    if (!pron.empty()) dict.m_entries[word].push_back(pron);
  }
  return dict;
}

const std::vector<std::string>& PronunciationDictionary::pronunciations(
    const std::string& word) const {
  static const std::vector<std::string> kNone;
  const auto it = m_entries.find(word);
  return it == m_entries.end() ? kNone : it->second;
}

}  // namespace orvim
