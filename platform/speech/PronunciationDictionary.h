#pragma once
// The pronunciations of a chosen set of words, taken from the model's
// pronouncing dictionary (CMUdict format: "word PH ON ES", alternates as
// "word(2) ..."). Only the words asked for are kept, so the recogniser loads a
// few dozen entries instead of the whole dictionary.

#include <map>
#include <set>
#include <string>
#include <vector>

namespace orvim {

class PronunciationDictionary {
public:
  // Scans the dictionary file for the given words; raises OrvimError when the
  // file cannot be read. Words missing from the file are simply absent.
  static PronunciationDictionary load(const std::string& path, const std::set<std::string>& words);

  bool contains(const std::string& word) const { return m_entries.count(word) != 0; }
  // Every pronunciation of the word, the main one first (phones separated by
  // single spaces); empty when the word is unknown.
  const std::vector<std::string>& pronunciations(const std::string& word) const;
  const std::map<std::string, std::vector<std::string>>& entries() const { return m_entries; }

private:
  std::map<std::string, std::vector<std::string>> m_entries;
};

}  // namespace orvim
