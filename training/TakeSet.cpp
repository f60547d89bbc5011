#include "training/TakeSet.h"

#include <filesystem>
#include <fstream>
#include <sstream>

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
    if (part == "..") return false;
  }
  return true;
}

}  // namespace

std::vector<Take> parseTakes(const std::string& text, const std::string& sourceName) {
  std::vector<Take> takes;
  std::istringstream in(text);
  std::string row;
  std::size_t lineNumber = 0;
  while (std::getline(in, row)) {
    ++lineNumber;
    if (!row.empty() && row.back() == '\r') row.pop_back();
    if (row.find_first_not_of(" \t") == std::string::npos) continue;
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
  std::ifstream in(path, std::ios::binary);
  if (!in) unreadable(path + " cannot be read");
  std::ostringstream text;
  text << in.rdbuf();
  if (in.bad()) unreadable(path + " cannot be read");
  return parseTakes(text.str(), path);
}

void writeTakes(const std::string& folder, const std::vector<Take>& takes) {
  std::string text;
  for (const Take& t : takes) {
    const auto bad = [](const std::string& s) { return s.find_first_of("\t\r\n") != std::string::npos; };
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
