#include "speech/pocketsphinx/PocketSphinxEngine.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace orvim {

namespace {
// How far below the utterance's loud frames the added noise floor sits, in
// dB (measured best of 35, 45 and 55 on the tuning corpus).
constexpr double kComfortNoiseBelowDb = 45.0;

// A faint noise floor under the audio: stretches of digital silence (a
// muted input, a padded file) otherwise drag the utterance's cepstral mean
// far below speech and the decoder loses words. Deterministic, so the same
// audio always decodes the same way. The floor sits a fixed distance below
// the loud part of the utterance, so that quiet speech is not buried under
// it.
std::vector<std::int16_t> withComfortNoise(const EngineUtterance& utterance) {
  std::vector<double> energy(utterance.frameEnergyDb.begin(), utterance.frameEnergyDb.end());
  double loudDb = 60.0;
  if (!energy.empty()) {
    std::sort(energy.begin(), energy.end());
    loudDb = energy[energy.size() * 9 / 10];
  }
  const int amplitude =
      std::max(1, static_cast<int>(std::pow(10.0, (loudDb - kComfortNoiseBelowDb) / 20.0) * 1.732));
  std::vector<std::int16_t> samples(utterance.samples.begin(), utterance.samples.end());
  std::uint32_t seed = 12345;
  for (auto& s : samples) {
    seed = seed * 1664525u + 1013904223u;
    const int noise = static_cast<int>((seed >> 16) % static_cast<std::uint32_t>(2 * amplitude + 1)) - amplitude;
    s = static_cast<std::int16_t>(std::clamp(s + noise, -32768, 32767));
  }
  return samples;
}
}  // namespace

std::vector<std::pair<std::string, double>> namedEvidence(const RecognitionEvidence& e) {
  return {{"score_per_frame", e.scorePerFrame},
          {"worst_word", e.worstWord},
          {"energy_range_db", e.energyRangeDb},
          {"agrees_with_free_words", e.agreesWithFreeWords ? 1.0 : 0.0},
          {"free_word_distance", e.freeWordDistance},
          {"nbest_gap", e.nbestGap}};
}

PocketSphinxEngine::PocketSphinxEngine(const SpeechModelPaths& model, RejectionRule rule,
                                       const std::vector<std::string>& extraOptions)
    : m_model(model), m_rule(std::move(rule)), m_decoder(model, extraOptions) {}

std::string PocketSphinxEngine::description() const {
  return "PocketSphinx with the acoustic model in " + m_model.acousticModelDir;
}

void PocketSphinxEngine::setGrammar(const CommandGrammar& grammar) { m_decoder.setGrammar(grammar); }

EngineHearing PocketSphinxEngine::hear(const EngineUtterance& utterance) {
  const std::vector<std::int16_t> samples = withComfortNoise(utterance);
  RejectionRule rule = m_rule;
  if (utterance.piece) rule.threshold += rule.splitOffset;
  const std::vector<double> energy(utterance.frameEnergyDb.begin(), utterance.frameEnergyDb.end());
  m_last = m_decoder.decode(samples.data(), samples.size(), energy, rule);

  EngineHearing heard;
  heard.words = m_last.words;
  heard.evidence = namedEvidence(m_last.evidence);
  if (heard.words.empty()) return heard;
  // Refused before all passes ran, the evidence is incomplete: the score
  // kept is the best it could have reached.
  if (m_last.refusedEarly) {
    heard.score = m_last.bestPossibleScore;
    return heard;
  }
  heard.evidenceComplete = true;
  heard.score = rule.score(m_last.evidence);
  heard.accepted = rule.accepts(m_last.evidence);
  // The bar of the window's phrases is reckoned from the rule's own
  // threshold, whether or not the utterance is a piece.
  heard.acceptedStrict = heard.accepted && heard.score >= m_rule.threshold + m_rule.strictOffset;
  return heard;
}

}  // namespace orvim
