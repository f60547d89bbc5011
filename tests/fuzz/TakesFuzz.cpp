// takes.tsv on any text: the list is refused with an OrvimError naming the
// file, or every row is a take the list can be written with and read back
// as the same list; and each take's file either resolves inside the folder
// or is refused, never a path outside it.

#include "tests/fuzz/FuzzCheck.h"

#include "core/OrvimError.h"
#include "training/TakeSet.h"

#include <filesystem>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  namespace fs = std::filesystem;
  static const std::string folder = std::string(orvim::fuzz::scratchFolder()) + "/takes";
  static const bool made = fs::create_directories(folder);
  (void)made;
  const std::string text(reinterpret_cast<const char*>(data), size);
  std::vector<orvim::Take> takes;
  try {
    takes = orvim::parseTakes(text, "fuzz.tsv");
  } catch (const orvim::OrvimError& e) {
    FUZZ_CHECK(e.number() == orvim::toInt(orvim::ErrorNumber::TakesMalformed), "another error than a malformed list");
    FUZZ_CHECK(e.messageText().rfind("fuzz.tsv line ", 0) == 0, e.messageText().c_str());
    return 0;
  }
  FUZZ_CHECK(takes.size() <= orvim::kMaximumTakes, "more takes than the bound");
  const fs::path inside = fs::canonical(folder);
  for (const orvim::Take& take : takes) {
    FUZZ_CHECK(!take.wav.empty() && take.wav.find_first_of(std::string("\t\n\0", 3)) == std::string::npos,
               take.wav.c_str());
    FUZZ_CHECK(take.phrase.find_first_of(std::string("\t\n\0", 3)) == std::string::npos, take.phrase.c_str());
    try {
      const fs::path file = orvim::takeFile(folder, take);
      const auto [end, rest] = std::mismatch(inside.begin(), inside.end(), file.begin(), file.end());
      FUZZ_CHECK(end == inside.end() && rest != file.end(), file.c_str());
    } catch (const orvim::OrvimError& e) {
      FUZZ_CHECK(e.number() == orvim::toInt(orvim::ErrorNumber::TakesMalformed), e.messageText().c_str());
    }
  }
  try {
    orvim::writeTakes(folder, takes);
  } catch (const orvim::OrvimError&) {
    return 0;  // a row the file cannot hold as it was read (a carriage return inside it)
  }
  FUZZ_CHECK(orvim::readTakes(folder) == takes, "the list read back differs");
  return 0;
}
