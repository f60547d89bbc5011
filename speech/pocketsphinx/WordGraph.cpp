#include "speech/pocketsphinx/WordGraph.h"

#include <fsg_model.h>

#include <algorithm>
#include <limits>

namespace orvim {

namespace {

// The decoder's score of a transition: the probability's logarithm in the
// decoder's base, times the language weight. Nested weights multiply, and
// their product can fall below the smallest normal double (1e-300 * 1e-300
// is 0), whose logarithm the decoder gives as its "zero", some -5e8, which
// the language weight takes past 32 bits. Such products count as the
// smallest normal double: a score of some -4.6e7 with the decoder's usual
// weight, worse than any single weight and far inside 32 bits.
int32 logProbability(double probability, logmath_t* lmath, float lw) {
  if (probability >= 1.0) return 0;
  const double p = std::max(probability, std::numeric_limits<double>::min());
  // In single precision, as the decoder's own scores are formed: the same
  // score to the unit for every weight that did not need the bound.
  const float score = static_cast<float>(logmath_log(lmath, p)) * lw;
  // A language weight far above the decoder's own could still pass the
  // bound: the score stays at the most negative one the decoder adds up.
  return static_cast<int32>(std::max(score, static_cast<float>(std::numeric_limits<int32>::min() / 4)));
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
