/*
 * Decodes greedily: each step takes the likeliest token left after suppression and feeds it back,
 * until the end of text or the limit. The transcribe overloads chain, from samples to encoded
 * audio to a decoder already fed the start token, and that last one runs the loop. promptTokens,
 * suppressForTranscription and logProbability are the steps it is built from.
 */
#include "speech/whisper/Transcribe.h"

#include <cmath>
#include <limits>

namespace orvim::whisper {

std::vector<int> promptTokens(const Config& config) {
  std::vector<int> prompt{config.startOfTranscript};
  if (config.multilingual) {
    prompt.push_back(config.english);
    prompt.push_back(config.transcribe);
  }
  prompt.push_back(config.noTimestamps);
  return prompt;
}

void suppressForTranscription(const Config& config, Eigen::VectorXf& logits, bool firstToken) {
  constexpr float none = -std::numeric_limits<float>::infinity();
  const auto size = static_cast<int>(logits.size());
  const auto suppress = [&](int id) {
    if (id >= 0 && id < size && id != config.endOfText) logits(id) = none;
  };
  for (int id : config.suppressTokens) suppress(id);
  // The special tokens follow the end of text in every Whisper vocabulary;
  // timestamps come after them.
  for (int id = config.endOfText + 1; id < size; ++id) suppress(id);
  if (firstToken) {
    // Unlike suppress, this does not spare the end of text, so a list that holds it keeps the
    // model from ending at once.
    for (int id : config.beginSuppressTokens) {
      if (id >= 0 && id < size) logits(id) = none;
    }
  }
}

float logProbability(const Eigen::VectorXf& logits, int token) {
  // Taking off the maximum keeps exp from overflowing. For logits 100 and 99 the sum is 1 + 0.368,
  // so the first gets about -0.31.
  const float top = logits.maxCoeff();
  const float sum = (logits.array() - top).exp().sum();
  return logits(token) - top - std::log(sum);
}

double noSpeechProbability(const Config& config, const Eigen::VectorXf& startLogits) {
  if (config.noSpeech < 0) return 0.0;
  return std::exp(static_cast<double>(logProbability(startLogits, config.noSpeech)));
}

Transcription transcribe(const Model& model, std::shared_ptr<const AudioFeatures> audio, int maxTokens) {
  // The no-speech probability is read where the reference reads it: the
  // logits that follow <|startoftranscript|> alone.
  std::unique_ptr<Model::Decoder> decoder = model.decoder(std::move(audio));
  const int start = model.config().startOfTranscript;
  const Eigen::VectorXf logits = decoder->feed(std::span(&start, 1));
  return transcribe(model, std::move(decoder), logits, maxTokens);
}

Transcription transcribe(const Model& model, std::unique_ptr<Model::Decoder> decoder,
                         const Eigen::VectorXf& startLogits, int maxTokens) {
  const Config& c = model.config();
  Transcription result;
  const std::vector<int> prompt = promptTokens(c);
  result.noSpeechProbability = noSpeechProbability(c, startLogits);
  // The decoder already holds the start token, so the prompt goes in without its first entry.
  Eigen::VectorXf logits = decoder->feed(std::span(prompt).subspan(1));
  const int limit = std::min(maxTokens, c.maxTargetPositions - static_cast<int>(prompt.size()));
  // Runs one step more than limit: with limit 2, steps 0 and 1 can write tokens and step 2 only
  // records how likely the end was.
  for (int step = 0; step <= limit; ++step) {
    suppressForTranscription(c, logits, step == 0);
    int best = 0;
    logits.maxCoeff(&best);
    // Set before best is overwritten, so it tells the model's own choice from the limit's.
    result.ended = best == c.endOfText;
    if (step == limit) best = c.endOfText;  // the limit ends the text
    result.logProbabilities.push_back(logProbability(logits, best));
    if (best == c.endOfText) break;
    result.tokens.push_back(best);
    if (decoder->length() < c.maxTargetPositions) logits = decoder->feed(std::span(&best, 1));
  }
  result.text = model.tokenizer().decode(result.tokens);
  return result;
}

Transcription transcribe(const Model& model, std::span<const float> samples, int frames, int maxTokens) {
  return transcribe(model, model.encode(model.logMel(samples, frames)), maxTokens);
}

}  // namespace orvim::whisper
