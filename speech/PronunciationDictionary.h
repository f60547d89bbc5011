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

  // Phone edit distance between two pronunciations (phones separated by
  // blanks): insertions, deletions and substitutions of whole phones.
  static std::size_t phoneDistance(const std::string& a, const std::string& b);
  // How many phone edits still count as close to a pronunciation of this many
  // phones: half of them, at least one, at most two.
  static std::size_t closenessLimit(std::size_t phones);
  // The words of the dictionary file that sound like a word of targets: one of
  // their pronunciations is within closenessLimit of one of the target's (its
  // length). Words of targets and of exclude are left out, and so are entries
  // that are not plain words (letters and apostrophes, a letter first). Raises
  // OrvimError when the file cannot be read.
  static PronunciationDictionary loadClose(const std::string& path, const PronunciationDictionary& targets,
                                           const std::set<std::string>& exclude);

  bool contains(const std::string& word) const { return m_entries.count(word) != 0; }
  // Every pronunciation of the word, the main one first (phones separated by
  // single spaces); empty when the word is unknown.
  const std::vector<std::string>& pronunciations(const std::string& word) const;
  const std::map<std::string, std::vector<std::string>>& entries() const { return m_entries; }
  // The entries of the given words alone.
  PronunciationDictionary only(const std::set<std::string>& words) const;

private:
  // Calls take(word, pronunciation) for every entry of the dictionary file.
  template <typename Take>
  static void scan(const std::string& path, Take&& take);

  std::map<std::string, std::vector<std::string>> m_entries;
};

}  // namespace orvim
