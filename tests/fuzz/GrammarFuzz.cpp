// The grammar loader on any bytes: it either refuses the text with an
// OrvimError or gives a grammar whose words all have pronunciations and
// whose built graph is the size the reader counted to judge the limits, and
// mapping a word sequence back onto its rules ends. The fuzzer's RSS limit
// and time-out turn unbounded nesting, expansion or memory into findings.
//
// The words are checked against a dictionary of the shipped grammar's words
// alone, written once at start-up, so that each input is not a scan of the
// whole pronouncing dictionary.

#include "tests/fuzz/FuzzCheck.h"

#include "core/OrvimError.h"
#include "speech/CommandGrammar.h"
#include "speech/pocketsphinx/RecognitionEngine.h"

#include <fstream>
#include <string>
#include <vector>

namespace {
std::string g_dictionary;
}

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  const auto shipped = orvim::CommandGrammar::loadFromFile(ORVIM_SOURCE_DIR "/voice/g.xml",
                                                           orvim::SpeechModelPaths::debianDefault().dictionaryPath);
  g_dictionary = std::string(orvim::fuzz::scratchFolder()) + "/words.dict";
  std::ofstream out(g_dictionary);
  for (const auto& [word, pronunciations] : shipped.dictionary().entries()) {
    for (std::size_t i = 0; i < pronunciations.size(); ++i) {
      out << word;
      if (i > 0) out << '(' << i + 1 << ')';
      out << ' ' << pronunciations[i] << '\n';
    }
  }
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string xml(reinterpret_cast<const char*>(data), size);
  try {
    const auto grammar = orvim::CommandGrammar::parse(xml, "fuzz.xml", g_dictionary);
    // The limits were judged on the reader's count: that of the graph built.
    FUZZ_CHECK(grammar.countedSize().first == grammar.graph().states, "the reader counted other states");
    FUZZ_CHECK(grammar.countedSize().second == static_cast<long long>(grammar.graph().words.size()),
               "the reader counted other word transitions");
    for (const std::string& word : grammar.words()) {
      FUZZ_CHECK(grammar.dictionary().contains(word), word.c_str());
    }
    // The grammar's words in order, growing one at a time: some are phrases,
    // most are not; either way the answer must come.
    std::vector<std::string> words;
    for (const std::string& word : grammar.words()) {
      if (words.size() == 6) break;
      words.push_back(word);
      (void)grammar.elementsFor(words);
    }
  } catch (const orvim::OrvimError&) {
    // A refused grammar: the loader's normal answer to a bad file.
  }
  return 0;
}
