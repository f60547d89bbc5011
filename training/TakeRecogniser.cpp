/*
 * Plays a recorded take through the speech pipeline and decides whether what was heard would act
 * differently from the phrase read. heardInstead gets the text from hear, splits it at the bars
 * again and compares the actions of both sides, not their words. The loaded engine and pipeline
 * serve one take after another, so calls on one object must not overlap.
 */
#include "training/TakeRecogniser.h"

#include <algorithm>
#include <sstream>
#include <vector>

#include "speech/AudioSource.h"
#include "speech/CommandGrammar.h"
#include "speech/RecoResult.h"
#include "speech/RecognitionPipeline.h"
#include "speech/pocketsphinx/PocketSphinxEngine.h"
#include "voice/PhraseInterpreter.h"

namespace orvim {

// The pipeline is built from engine and declared after it, so it is destroyed first.
struct TakeRecogniser::Impl {
  Impl(const SpeechModelPaths& model, const std::string& grammarPath)
      : grammar(std::make_shared<CommandGrammar>(CommandGrammar::loadFromFile(grammarPath, model.dictionaryPath))),
        engine(model) {
    engine.setGrammar(*grammar);
    pipeline = std::make_unique<RecognitionPipeline>(engine, grammar);
  }
  std::shared_ptr<const CommandGrammar> grammar;
  PocketSphinxEngine engine;
  std::unique_ptr<RecognitionPipeline> pipeline;
};

TakeRecogniser::TakeRecogniser(const SpeechModelPaths& model, const std::string& grammarPath)
    : m_impl(std::make_unique<Impl>(model, grammarPath)) {}

TakeRecogniser::~TakeRecogniser() = default;

const CommandGrammar& TakeRecogniser::grammar() const { return *m_impl->grammar; }

namespace {

std::vector<std::string> splitWords(const std::string& text) {
  std::vector<std::string> words;
  std::istringstream in(text);
  for (std::string w; in >> w;) words.push_back(w);
  return words;
}

}  // namespace

std::string TakeRecogniser::hear(std::span<const std::int16_t> samples) {
  // Fed as the microphone would: the take's own background before and
  // after it (its first and last quarter second repeated for a second), so
  // that the endpointer has learnt the room before the phrase begins.
  const std::size_t quarter = std::min<std::size_t>(samples.size(), AudioSource::kSampleRate / 4);
  // At 16000 samples a second quarter is 4000 and four copies fill the second; a take of just 3000
  // samples is repeated whole six times, making 18000. An empty take has quarter 0, which must
  // skip both loops because audio would never grow.
  std::vector<std::int16_t> audio;
  while (quarter > 0 && audio.size() < AudioSource::kSampleRate) audio.insert(audio.end(), samples.begin(), samples.begin() + static_cast<std::ptrdiff_t>(quarter));
  audio.insert(audio.end(), samples.begin(), samples.end());
  const std::size_t end = audio.size();
  while (quarter > 0 && audio.size() < end + AudioSource::kSampleRate) {
    audio.insert(audio.end(), samples.end() - static_cast<std::ptrdiff_t>(quarter), samples.end());
  }
  RecognitionPipeline& pipeline = *m_impl->pipeline;
  pipeline.reset();
  std::vector<UtteranceOutcome> outcomes;
  constexpr std::size_t kPiece = AudioSource::kSampleRate / 50;
  for (std::size_t pos = 0; pos < audio.size(); pos += kPiece) {
    pipeline.feed(audio.data() + pos, std::min(kPiece, audio.size() - pos), outcomes);
  }
  // flush can still add outcomes, so the texts are gathered after it.
  pipeline.flush(outcomes);
  std::string heard;
  for (const auto& o : outcomes) {
    for (const auto& text : phraseTexts(o)) heard += (heard.empty() ? "" : "|") + text;
  }
  return heard;
}

std::optional<std::string> heardInstead(TakeRecogniser& recogniser, std::span<const std::int16_t> samples,
                                        const std::string& phrase) {
  const std::string heard = recogniser.hear(samples);
  std::vector<std::string> heardPhrases;
  // Without this test, hearing nothing would give one empty phrase instead of none.
  if (!heard.empty()) {
    std::size_t start = 0;
    for (std::size_t bar; (bar = heard.find('|', start)) != std::string::npos; start = bar + 1) {
      heardPhrases.push_back(heard.substr(start, bar - start));
    }
    heardPhrases.push_back(heard.substr(start));
  }
  std::vector<std::string> expected;
  if (const auto phrases = recogniser.grammar().phrasesFor(splitWords(phrase))) {
    for (const auto& p : *phrases) expected.push_back(RecoPhraseInfo(p).GetText(0, -1, true));
  }
  const auto heardActions = actionsOf(heardPhrases);
  // Both lists must hold something: two empty ones would compare equal, and a take in which
  // nothing was heard would pass as agreeing. A phrase the grammar cannot resolve leaves expected
  // empty and so never agrees.
  if (!expected.empty() && !heardActions.empty() && heardActions == actionsOf(expected)) return std::nullopt;
  std::string text;
  for (const auto& p : heardPhrases) text += (text.empty() ? "" : " ") + p;
  return text;
}

}  // namespace orvim
