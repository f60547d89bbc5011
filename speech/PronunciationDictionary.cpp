/*
 * Reads a pronouncing dictionary from disk and keeps the few entries a caller wants. Both loaders
 * go through scan, which hands over each word with a function that builds its pronunciation, so
 * that a rejected line costs no phone parsing. load picks words by name, while loadClose picks
 * words whose phones lie within a small edit distance of a target's. The phone lists compared
 * there are views into the pronunciation strings, which have to outlive them.
 */
#include "speech/PronunciationDictionary.h"

#include <fstream>
#include <algorithm>
#include <string_view>
#include <unordered_set>
#include <sstream>

#include "core/OrvimError.h"
#include "speech/EditDistance.h"

namespace orvim {

namespace {

// The views point into the caller's text. A blank at the front adds nothing, so repeated blanks
// give no empty phones.
std::vector<std::string_view> phonesOf(std::string_view pron) {
  std::vector<std::string_view> phones;
  while (!pron.empty()) {
    const auto blank = pron.find(' ');
    if (blank != 0) phones.push_back(pron.substr(0, blank));
    pron = blank == std::string_view::npos ? std::string_view() : pron.substr(blank + 1);
  }
  return phones;
}

bool isPlainWord(std::string_view word) {
  if (word.empty() || word[0] < 'a' || word[0] > 'z') return false;
  return std::all_of(word.begin(), word.end(), [](char c) { return (c >= 'a' && c <= 'z') || c == '\''; });
}

}  // namespace

template <typename Take>
void PronunciationDictionary::scan(const std::string& path, Take&& take) {
  std::ifstream in(path);
  if (!in) {
    throw OrvimError(toInt(ErrorNumber::ModelMissing),
                     "The speech model's dictionary cannot be read: " + path);
  }
  // The dictionary has over 100,000 lines and is read while the window
  // starts, so the whole file is scanned in place and a line is taken apart
  // only when its word is wanted.
  in.seekg(0, std::ios::end);
  // tellg gives -1 on failure, which the lower bound of 0 turns into an empty text.
  std::string text(static_cast<std::size_t>(std::max<std::streamoff>(0, in.tellg())), '\0');
  in.seekg(0, std::ios::beg);
  in.read(text.data(), static_cast<std::streamsize>(text.size()));
  text.resize(static_cast<std::size_t>(in.gcount()));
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
      // For "word(2) W ER D" end stops at 7 and wordEnd at 4, so the entry is filed under "word".
      // A "(" that opens the line stays part of the word.
      if (line[end] == '(' && wordEnd == std::string_view::npos && end > 0) wordEnd = end;
      ++end;
    }
    // Skips lines with no blank after the word, and empty or indented ones.
    if (end == line.size() || end == 0) continue;
    const std::string_view word = line.substr(0, wordEnd == std::string_view::npos ? end : wordEnd);
    // The word is a view into text, so take must copy it to keep it. Joining the phones again
    // turns tabs and runs of blanks into single spaces.
    take(word, [&] {
      std::istringstream phones{std::string(line.substr(end))};
      std::string phone;
      std::string pron;
      while (phones >> phone) {
        if (phone == "#") break;  // a comment follows
        if (!pron.empty()) pron += ' ';
        pron += phone;
      }
      return pron;
    });
  }
}

PronunciationDictionary PronunciationDictionary::load(const std::string& path,
                                                      const std::set<std::string>& words) {
  const std::unordered_set<std::string_view> wanted(words.begin(), words.end());
  PronunciationDictionary dict;
  scan(path, [&](std::string_view word, auto&& pronunciation) {
    if (wanted.count(word) == 0) return;
    std::string pron = pronunciation();
    // Alternates are appended in file order, so the main pronunciation comes first when the file
    // lists it first.
    if (!pron.empty()) dict.m_entries[std::string(word)].push_back(std::move(pron));
  });
  return dict;
}

std::size_t PronunciationDictionary::phoneDistance(const std::string& a, const std::string& b) {
  return editDistance(phonesOf(a), phonesOf(b));
}

std::size_t PronunciationDictionary::closenessLimit(std::size_t phones) {
  // 3 phones allow 1 edit and 4 allow 2, as do 10; a single phone is raised from 0 to 1.
  return std::clamp<std::size_t>(phones / 2, 1, 2);
}

PronunciationDictionary PronunciationDictionary::loadClose(const std::string& path,
                                                           const PronunciationDictionary& targets,
                                                           const std::set<std::string>& exclude) {
  struct Target {
    std::vector<std::string_view> phones;
    std::size_t limit;
  };
  std::vector<Target> wanted;
  for (const auto& [word, prons] : targets.entries()) {
    for (const auto& pron : prons) {
      auto phones = phonesOf(pron);
      // Taken from the target's length, not the candidate's, and before the phones are moved away.
      // A 3-phone target allows 1 edit, so a 5-phone candidate, 2 longer, is ruled out without
      // computing the distance.
      const std::size_t limit = closenessLimit(phones.size());
      wanted.push_back({std::move(phones), limit});
    }
  }
  PronunciationDictionary dict;
  scan(path, [&](std::string_view word, auto&& pronunciation) {
    // These checks need only the word, so they come before the costlier parsing and comparison.
    if (!isPlainWord(word) || targets.contains(std::string(word)) || exclude.count(std::string(word)) != 0) {
      return;
    }
    std::string pron = pronunciation();
    const auto phones = phonesOf(pron);
    const bool close = std::any_of(wanted.begin(), wanted.end(), [&](const Target& t) {
      // Lengths further apart than the limit cannot be within it.
      const std::size_t gap = phones.size() > t.phones.size() ? phones.size() - t.phones.size()
                                                              : t.phones.size() - phones.size();
      return gap <= t.limit && editDistance(phones, t.phones) <= t.limit;
    });
    // Each line is judged by itself: a word may be kept with just an alternate that is close,
    // without its main pronunciation.
    if (close) dict.m_entries[std::string(word)].push_back(std::move(pron));
  });
  return dict;
}

PronunciationDictionary PronunciationDictionary::only(const std::set<std::string>& words) const {
  PronunciationDictionary dict;
  for (const auto& word : words) {
    const auto it = m_entries.find(word);
    if (it != m_entries.end()) dict.m_entries.insert(*it);
  }
  return dict;
}

const std::vector<std::string>& PronunciationDictionary::pronunciations(
    const std::string& word) const {
  // Static, so that the reference returned for an unknown word stays valid after the call.
  static const std::vector<std::string> kNone;
  const auto it = m_entries.find(word);
  return it == m_entries.end() ? kNone : it->second;
}

}  // namespace orvim
