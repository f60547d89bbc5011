#include "speech/whisper/GrammarDecoder.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

#include "speech/whisper/Transcribe.h"

namespace orvim::whisper {

namespace {

// The phrase texts words stand for (display texts applied, phrases said in
// one breath apart), or nothing when they are no phrase of the grammar.
std::optional<std::vector<std::string>> phraseTexts(const CommandGrammar& grammar,
                                                    const std::vector<std::string>& words) {
  const auto phrases = grammar.phrasesFor(words);
  if (!phrases) return std::nullopt;
  std::vector<std::string> texts;
  for (const auto& phrase : *phrases) {
    std::string text;
    for (const auto& element : phrase) {
      if (element.display.empty()) continue;
      if (!text.empty()) text += ' ';
      text += element.display;
    }
    texts.push_back(std::move(text));
  }
  return texts;
}

struct Hypothesis {
  std::unique_ptr<Model::Decoder> decoder;
  Eigen::VectorXf logProbabilities;  // of the next token
  double score = 0.0;                // summed log-probability of the tokens written
  int written = 0;
  TokenGrammar::Point point;
};

// Log-softmax of logits, with what a transcription never writes suppressed.
Eigen::VectorXf nextLogProbabilities(const Config& config, Eigen::VectorXf logits, bool firstToken) {
  suppressForTranscription(config, logits, firstToken);
  const float top = logits.maxCoeff();
  const float norm = top + std::log((logits.array() - top).exp().sum());
  return logits.array() - norm;
}

struct Best {
  std::vector<std::string> words;
  double total = -std::numeric_limits<double>::infinity();  // with the grammar's weight
  double logProbability = 0.0;
  int tokens = 0;
};

}  // namespace

struct GrammarDecoder::Impl {
  std::shared_ptr<const Model> model;
  CommandGrammar grammar;
  GrammarDecoderOptions options;
  TokenGrammar tokens;

  Impl(std::shared_ptr<const Model> m, const CommandGrammar& g, GrammarDecoderOptions o)
      : model(std::move(m)),
        grammar(g),
        options(std::move(o)),
        tokens(grammar.graph(), model->tokenizer(), model->config().endOfText, options.spelling) {}

  // The beam over (automaton point, decoder prefix), ranked by the summed
  // log-probability of the tokens written. A finished hypothesis's score
  // only falls as tokens are added, so the search stops once the best
  // finished one scores at least as well as every live one.
  // afterStart: a decoder fed <|startoftranscript|> alone.
  std::optional<Best> search(std::unique_ptr<Model::Decoder> afterStart) const {
    const Config& c = model->config();
    const std::vector<int> prompt = promptTokens(c);
    const int limit = std::min(options.maxTokens, c.maxTargetPositions - static_cast<int>(prompt.size()) - 1);
    std::vector<Hypothesis> live;
    {
      Hypothesis root;
      root.decoder = std::move(afterStart);
      root.logProbabilities = nextLogProbabilities(c, root.decoder->feed(std::span(prompt).subspan(1)), true);
      root.point = tokens.start();
      live.push_back(std::move(root));
    }
    std::optional<Best> best;
    struct Candidate {
      double score;
      std::size_t parent;
      int token;
    };
    std::vector<Candidate> candidates;
    std::vector<int> allowed;
    for (int step = 0; step < limit && !live.empty(); ++step) {
      candidates.clear();
      for (std::size_t i = 0; i < live.size(); ++i) {
        const Hypothesis& h = live[i];
        tokens.allowed(h.point, allowed);
        for (const int t : allowed) {
          const double s = h.score + h.logProbabilities(t);
          if (!std::isfinite(s)) continue;
          if (t != c.endOfText) {
            candidates.push_back({s, i, t});
            continue;
          }
          const auto end = tokens.advance(h.point, t);
          const auto words = end ? tokens.wordsOf(*end) : std::nullopt;
          if (!words) continue;
          const double total = s + words->prior;
          if (!best || total > best->total) best = Best{words->words, total, s, h.written + 1};
        }
      }
      std::stable_sort(candidates.begin(), candidates.end(),
                       [](const Candidate& a, const Candidate& b) { return a.score > b.score; });
      if (candidates.size() > static_cast<std::size_t>(options.beamWidth)) {
        candidates.resize(static_cast<std::size_t>(options.beamWidth));
      }
      if (candidates.empty() || (best && candidates.front().score <= best->total)) break;
      // Each parent's decoder is cloned for all of its children but the
      // last, which takes it over.
      std::vector<int> children(live.size(), 0);
      for (const auto& cand : candidates) ++children[cand.parent];
      std::vector<Hypothesis> next;
      std::vector<Model::Decoder*> batch;
      std::vector<int> fed;
      for (const auto& cand : candidates) {
        Hypothesis& parent = live[cand.parent];
        auto point = tokens.advance(parent.point, cand.token);
        if (!point) continue;
        Hypothesis child;
        child.decoder = --children[cand.parent] > 0 ? parent.decoder->clone() : std::move(parent.decoder);
        child.score = cand.score;
        child.written = parent.written + 1;
        child.point = std::move(*point);
        batch.push_back(child.decoder.get());
        fed.push_back(cand.token);
        next.push_back(std::move(child));
      }
      // All the children take their token in one pass of the decoder.
      const Eigen::MatrixXf logits = model->feedEach(batch, fed);
      for (std::size_t i = 0; i < next.size(); ++i) {
        next[i].logProbabilities = nextLogProbabilities(c, logits.col(static_cast<Eigen::Index>(i)), false);
      }
      live = std::move(next);
    }
    return best;
  }
};

GrammarDecoder::GrammarDecoder(std::shared_ptr<const Model> model, const CommandGrammar& grammar,
                               GrammarDecoderOptions options)
    : m_impl(std::make_unique<Impl>(std::move(model), grammar, std::move(options))) {}

GrammarDecoder::~GrammarDecoder() = default;

int GrammarDecoder::windowFrames(std::size_t samples) const {
  const Config& c = m_impl->model->config();
  const int hop = std::max(1, c.hopLength);
  const auto utterance = static_cast<int>((samples + static_cast<std::size_t>(hop) - 1) / static_cast<std::size_t>(hop));
  const int framesPerSecond = std::max(1, c.samplingRate / hop);
  int frames = utterance + static_cast<int>(m_impl->options.windowMarginSeconds * framesPerSecond);
  frames += frames % 2;
  frames = std::min(frames, 2 * c.maxSourcePositions);
  return std::max(frames, m_impl->options.minWindowFrames + m_impl->options.minWindowFrames % 2);
}

Hearing GrammarDecoder::hear(std::span<const std::int16_t> samples) const {
  std::vector<float> audio(samples.size());
  std::transform(samples.begin(), samples.end(), audio.begin(),
                 [](std::int16_t s) { return static_cast<float>(s) / 32768.0f; });
  return hear(std::span<const float>(audio));
}

Hearing GrammarDecoder::hear(std::span<const float> samples) const {
  const Impl& d = *m_impl;
  const Model& model = *d.model;
  Hearing h;
  h.windowFrames = windowFrames(samples.size());
  const auto audio = model.encode(model.logMel(samples, h.windowFrames));

  // The search and the free decode start from the same first token, whose
  // logits also give the no-speech probability.
  std::unique_ptr<Model::Decoder> start = model.decoder(audio);
  const int startToken = model.config().startOfTranscript;
  const Eigen::VectorXf startLogits = start->feed(std::span(&startToken, 1));
  h.noSpeechProbability = noSpeechProbability(model.config(), startLogits);
  std::unique_ptr<Model::Decoder> freeStart = start->clone();
  const auto best = d.search(std::move(start));
  if (best) {
    h.words = best->words;
    h.grammarTotalLogProbability = best->logProbability;
    h.grammarLogProbability = best->logProbability / std::max(1, best->tokens);
  }
  // Where the rule refuses the hearing whatever the free decode gives (noise
  // and speech outside the grammar, mostly), it is not run.
  if (!d.options.fullEvidence && d.options.rule.refusesWhateverTheFreeDecode(h)) {
    h.score = d.options.rule.score(h);
    h.accepted = false;
    return h;
  }
  // The free decode need write no more than the grammar-held result (end of
  // text included) and a few tokens more to tell whether it agrees with it:
  // a numeral may take fewer tokens than its words, words more than a numeral.
  const int freeLimit = std::min(d.options.freeMaxTokens, (best ? best->tokens : 0) + 4);
  const Transcription free = transcribe(model, std::move(freeStart), startLogits, freeLimit);
  h.freeText = free.text;
  if (!free.logProbabilities.empty()) {
    double sum = 0.0;
    for (const float lp : free.logProbabilities) sum += lp;
    h.freeLogProbability = sum / static_cast<double>(free.logProbabilities.size());
  }
  if (best) {
    std::vector<int> written = free.tokens;
    written.push_back(model.config().endOfText);
    if (const auto freeWords = d.tokens.follow(written)) {
      const auto a = phraseTexts(d.grammar, freeWords->words);
      const auto b = phraseTexts(d.grammar, h.words);
      h.agrees = a && b && *a == *b;
    }
  }
  h.score = d.options.rule.score(h);
  h.accepted = d.options.rule.accepts(h);
  return h;
}

}  // namespace orvim::whisper
