#pragma once
// The word graphs the decoder's searches are built from: the command
// grammar's expanded graph, or a loop over words, compiled into the
// decoder's finite-state grammar. Used inside the speech engine only.

#include <string>
#include <vector>

#include "speech/CommandGrammar.h"

struct fsg_model_s;
struct logmath_s;

namespace orvim {

// A word graph for a search: the grammar's expanded graph, or a word loop.
// The grammar's word transitions have probability 1; its empty transitions
// carry the product of the WEIGHTs they lead into (1 without any), so only
// those weights and the word insertion penalty favour one phrase over
// another. Its empty transitions are already closed (the grammar's come
// closed, a loop's one leads back to a state without any), so the decoder's
// own closure is not run: it took 24 s over a chain of 800 optional words.
class WordGraph {
public:
  WordGraph() = default;
  explicit WordGraph(const CommandGrammar::ExpandedGraph& graph) : m_states(graph.states) {
    for (const auto& arc : graph.words) word(arc.from, arc.to, arc.word);
    m_nulls = graph.nulls;
  }

  int newState() { return m_states++; }
  // probability < 1 weighs the word down against the others.
  void word(int from, int to, const std::string& w, double probability = 1.0) {
    m_words.push_back({from, to, w, probability});
  }
  void null(int from, int to) {
    if (from != to) m_nulls.push_back({from, to});
  }

  // The decoder's graph of it, with language weight lw; the caller frees it.
  fsg_model_s* build(const char* name, logmath_s* lmath, float lw, int start, int final) const;

private:
  struct WordTransition {
    int from;
    int to;
    std::string word;
    double probability;
  };

  int m_states = 0;
  std::vector<WordTransition> m_words;
  std::vector<CommandGrammar::ExpandedGraph::Empty> m_nulls;
};

// A loop of one or more of the given words; the weighted ones each time
// with their probability.
WordGraph wordLoop(const std::vector<std::string>& words, const std::vector<std::string>& weighted = {},
                   double probability = 1.0);

}  // namespace orvim
