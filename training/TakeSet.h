#pragma once
// The takes of one speaker: a folder of 16 kHz mono WAV files and takes.tsv,
// one row per take of tab-separated wav (relative to the folder) and phrase
// (as the grammar writes it).

#include <string>
#include <vector>

namespace orvim {

struct Take {
  std::string wav;
  std::string phrase;
  bool operator==(const Take&) const = default;
};

inline constexpr const char* kTakesFileName = "takes.tsv";

// Parses the text of a takes.tsv; raises OrvimError naming the line of the
// first malformed row (not two columns, an empty column, a wav path that is
// absolute or leaves the folder). Blank lines are skipped.
std::vector<Take> parseTakes(const std::string& text, const std::string& sourceName = kTakesFileName);
// Reads folder/takes.tsv; raises OrvimError when it cannot be read or is
// malformed.
std::vector<Take> readTakes(const std::string& folder);
// Writes folder/takes.tsv atomically (replaceFile), so that a kill at any
// moment leaves the old list or the new one; raises
// OrvimError on failure. A phrase or wav with a tab or line break is refused.
void writeTakes(const std::string& folder, const std::vector<Take>& takes);

}  // namespace orvim
