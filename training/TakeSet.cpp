/*
 * Turns a folder's list of takes into Take records and back, refusing malformed rows and paths
 * that lead outside the folder. readTakes loads the text and passes it to parseTakes; writeTakes
 * builds the whole text before it replaces the file. Paths are guarded twice: staysInside judges
 * the written path alone, while takeFile also follows links on disk, so the path to open should
 * come from takeFile.
 */
#include "training/TakeSet.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string_view>

#include "core/FileReplacement.h"
#include "core/OrvimError.h"

namespace orvim {

namespace {

[[noreturn]] void malformed(const std::string& source, std::size_t line, const std::string& why) {
  throw OrvimError(toInt(ErrorNumber::TakesMalformed),
                   source + " line " + std::to_string(line) + ": " + why);
}

[[noreturn]] void unreadable(const std::string& why) {
  throw OrvimError(toInt(ErrorNumber::TakesUnreadable), why);
}

// A take's WAV must lie inside the takes folder: no absolute path, no "..".
bool staysInside(const std::string& wav) {
  const std::filesystem::path p(wav);
  if (p.is_absolute()) return false;
  for (const auto& part : p) {
    // Whole components are compared, so ..a.wav passes, while a/../b.wav is refused although it
    // would end up inside.
    if (part == "..") return false;
  }
  return true;
}

}  // namespace

std::vector<Take> parseTakes(const std::string& text, const std::string& sourceName) {
  std::vector<Take> takes;
  // An editor's UTF-8 byte-order mark is no part of the first wav's name.
  constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
  std::string_view body = text;
  while (body.starts_with(kByteOrderMark)) body.remove_prefix(kByteOrderMark.size());
  std::istringstream in{std::string(body)};
  std::string row;
  std::size_t lineNumber = 0;
  while (std::getline(in, row)) {
    // Blank lines are counted too, so that the number in an error matches the one an editor shows.
    ++lineNumber;
    // Windows line ends leave a carriage return that would otherwise become the phrase's last
    // character.
    if (!row.empty() && row.back() == '\r') row.pop_back();
    if (row.find_first_not_of(" \t") == std::string::npos) continue;
    // A file name ends at a NUL wherever the system reads it.
    if (row.find('\0') != std::string::npos) malformed(sourceName, lineNumber, "a NUL character in the row");
    // Anywhere else a byte-order mark would begin a name with an invisible
    // character, which a list written back would lose at its start.
    if (row.starts_with(kByteOrderMark)) malformed(sourceName, lineNumber, "a byte-order mark before the file name");
    // Tested after blank rows are skipped, so empty lines behind the 600th take do no harm; a
    // 601st take raises the error.
    if (takes.size() == kMaximumTakes) {
      malformed(sourceName, lineNumber, "more than " + std::to_string(kMaximumTakes) + " takes");
    }
    const std::size_t tab = row.find('\t');
    if (tab == std::string::npos) malformed(sourceName, lineNumber, "no tab between the wav file and the phrase");
    if (row.find('\t', tab + 1) != std::string::npos) {
      malformed(sourceName, lineNumber, "more than two tab-separated columns");
    }
    Take take{row.substr(0, tab), row.substr(tab + 1)};
    if (take.wav.empty()) malformed(sourceName, lineNumber, "the wav file is empty");
    if (take.phrase.find_first_not_of(' ') == std::string::npos) {
      malformed(sourceName, lineNumber, "the phrase is empty");
    }
    if (!staysInside(take.wav)) {
      malformed(sourceName, lineNumber, "the wav file " + take.wav + " is not inside the takes folder");
    }
    takes.push_back(std::move(take));
  }
  return takes;
}

std::vector<Take> readTakes(const std::string& folder) {
  const std::string path = folder + "/" + kTakesFileName;
  // A FIFO would wait for a writer, a device never end.
  std::error_code ec;
  // status follows links, so a link to a regular file is accepted; a missing file passes this test
  // and fails at the opening below.
  const auto status = std::filesystem::status(path, ec);
  if (std::filesystem::exists(status) && !std::filesystem::is_regular_file(status)) {
    unreadable(path + " cannot be read: it is not a regular file");
  }
  std::ifstream in(path, std::ios::binary);
  if (!in) unreadable(path + " cannot be read");
  std::ostringstream text;
  text << in.rdbuf();
  if (in.bad()) unreadable(path + " cannot be read");
  return parseTakes(text.str(), path);
}

std::string takeFile(const std::string& folder, const Take& take) {
  namespace fs = std::filesystem;
  std::error_code ec;
  const fs::path inside = fs::weakly_canonical(fs::path(folder), ec);
  // The second call would reset ec, so it is skipped once the folder itself has failed to resolve.
  const fs::path file = ec ? fs::path() : fs::weakly_canonical(fs::path(folder) / take.wav, ec);
  // Compares component by component: with the folder /t/takes, /t/takes2/a.wav differs at the last
  // folder name, where a plain prefix test of the strings would accept it. Reaching the end of
  // file as well means the wav names the folder itself, as "." does.
  const auto [end, where] = std::mismatch(inside.begin(), inside.end(), file.begin(), file.end());
  if (ec || end != inside.end() || where == file.end()) {
    throw OrvimError(toInt(ErrorNumber::TakesMalformed),
                     "the wav file " + take.wav + " leads outside the takes folder " + folder);
  }
  return file.string();
}

void writeTakes(const std::string& folder, const std::vector<Take>& takes) {
  std::string text;
  for (const Take& t : takes) {
    const auto bad = [](const std::string& s) { return s.find_first_of("\t\r\n") != std::string::npos; };
    // One bad take raises before the file is touched, so the old list stays whole. A tab would add
    // a column and a line break a row.
    if (bad(t.wav) || bad(t.phrase) || t.wav.empty() || t.phrase.empty() || !staysInside(t.wav)) {
      throw OrvimError(toInt(ErrorNumber::TakesMalformed),
                       "the take \"" + t.wav + "\" cannot be written as a row of " + kTakesFileName);
    }
    text += t.wav + "\t" + t.phrase + "\n";
  }
  const std::string path = folder + "/" + kTakesFileName;
  if (const auto failure = replaceFile(path, text)) unreadable(path + " cannot be written: " + *failure);
}

}  // namespace orvim

