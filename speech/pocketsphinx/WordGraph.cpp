#include "speech/pocketsphinx/WordGraph.h"

#include <fsg_model.h>

namespace orvim {

namespace {

int32 logProbability(double probability, logmath_t* lmath, float lw) {
  return probability >= 1.0 ? 0 : static_cast<int32>(static_cast<float>(logmath_log(lmath, probability)) * lw);
}

}  // namespace

fsg_model_s* WordGraph::build(const char* name, logmath_s* lmath, float lw, int start, int final) const {
  fsg_model_t* fsg = fsg_model_init(name, lmath, lw, m_states);
  fsg->start_state = start;
  fsg->final_state = final;
  for (const auto& t : m_words) {
    int wid = fsg_model_word_id(fsg, t.word.c_str());
    if (wid < 0) wid = fsg_model_word_add(fsg, t.word.c_str());
    fsg_model_trans_add(fsg, t.from, t.to, logProbability(t.probability, lmath, lw), wid);
  }
  for (const auto& t : m_nulls) fsg_model_null_trans_add(fsg, t.from, t.to, logProbability(t.probability, lmath, lw));
  return fsg;
}

WordGraph wordLoop(const std::vector<std::string>& words, const std::vector<std::string>& weighted,
                   double probability) {
  WordGraph graph;
  const int start = graph.newState();
  const int end = graph.newState();
  for (const auto& w : words) graph.word(start, end, w);
  for (const auto& w : weighted) graph.word(start, end, w, probability);
  graph.null(end, start);
  return graph;
}

}  // namespace orvim
