// grammar-graph [GRAMMAR]: the command grammar's expanded word graph as JSON
// on standard output ({"states": N, "words": [[from, to, word], ...],
// "nulls": [[from, to, probability], ...]}), for the tools that prototype
// searches over it outside the program.
// grammar-graph --phrases [GRAMMAR]: for each line of words on standard
// input, the phrase texts the recognition would deliver for them (display
// texts applied, phrases said in one breath separated by "|"), or "-" when
// the words are no phrase of the grammar.

#include <cstdio>
#include <exception>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "speech/CommandGrammar.h"
#include "speech/pocketsphinx/SpeechModelPaths.h"

namespace {

std::string quoted(const std::string& text) {
  std::string out = "\"";
  for (const char c : text) {
    if (c == '"' || c == '\\') out += '\\';
    out += c;
  }
  return out + "\"";
}

void printPhrases(const orvim::CommandGrammar& grammar) {
  for (std::string line; std::getline(std::cin, line);) {
    std::istringstream in(line);
    std::vector<std::string> words;
    for (std::string w; in >> w;) words.push_back(w);
    const auto phrases = grammar.phrasesFor(words);
    if (!phrases) {
      std::cout << "-\n";
      continue;
    }
    std::string out;
    for (std::size_t i = 0; i < phrases->size(); ++i) {
      if (i) out += '|';
      std::string text;
      for (const auto& element : (*phrases)[i]) {
        if (element.display.empty()) continue;
        if (!text.empty()) text += ' ';
        text += element.display;
      }
      out += text;
    }
    std::cout << out << std::endl;
  }
}

}  // namespace

int main(int argc, char** argv) {
  int arg = 1;
  const bool phrases = argc > arg && std::string(argv[arg]) == "--phrases";
  if (phrases) ++arg;
  const std::string path = argc > arg ? argv[arg] : ORVIM_SOURCE_GRAMMAR;
  try {
    const auto grammar =
        orvim::CommandGrammar::loadFromFile(path, orvim::SpeechModelPaths::debianDefault().dictionaryPath);
    if (phrases) {
      printPhrases(grammar);
      return 0;
    }
    const auto& graph = grammar.graph();
    std::cout << "{\"states\": " << graph.states << ", \"words\": [";
    for (std::size_t i = 0; i < graph.words.size(); ++i) {
      const auto& arc = graph.words[i];
      std::cout << (i ? ", " : "") << "[" << arc.from << ", " << arc.to << ", " << quoted(arc.word) << "]";
    }
    std::cout << "], \"nulls\": [";
    for (std::size_t i = 0; i < graph.nulls.size(); ++i) {
      const auto& e = graph.nulls[i];
      std::cout << (i ? ", " : "") << "[" << e.from << ", " << e.to << ", " << e.probability << "]";
    }
    std::cout << "]}\n";
  } catch (const std::exception& e) {
    std::fprintf(stderr, "grammar-graph: %s\n", e.what());
    return 1;
  }
  return 0;
}
