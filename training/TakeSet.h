#pragma once
// The takes of one speaker: a folder of 16 kHz mono WAV files and takes.tsv,
// one row per take of tab-separated wav (relative to the folder) and phrase
// (as the grammar writes it).

#include <cstddef>
#include <string>
#include <vector>

namespace orvim {

struct Take {
  std::string wav;
  std::string phrase;
  bool operator==(const Take&) const = default;
};

inline constexpr const char* kTakesFileName = "takes.tsv";
// The most rows a list may have: the training window records one take per
// phrase (60), and ten rounds of it are far more than adaptation gains from.
inline constexpr std::size_t kMaximumTakes = 600;

// Parses the text of a takes.tsv; raises OrvimError naming the line of the
// first malformed row (not two columns, an empty column, a wav path that is
// absolute or leaves the folder). Blank lines are skipped.
std::vector<Take> parseTakes(const std::string& text, const std::string& sourceName = kTakesFileName);
// Reads folder/takes.tsv (a regular file only); raises OrvimError when it
// cannot be read or is malformed.
std::vector<Take> readTakes(const std::string& folder);
// The take's file, links resolved; raises OrvimError (TakesMalformed) when
// that lies outside the folder (resolved too). A file that does not exist
// yet is resolved as far as its folder exists.
std::string takeFile(const std::string& folder, const Take& take);
// Writes folder/takes.tsv atomically (replaceFile), so that a kill at any
// moment leaves the old list or the new one; raises
// OrvimError on failure. A phrase or wav with a tab or line break is refused.
void writeTakes(const std::string& folder, const std::vector<Take>& takes);

}  // namespace orvim
