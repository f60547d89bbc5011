/*
 * Adapts a grammar-bound decoder to the speech engine interface. setGrammar builds the decoder
 * over the shared model and must come before hear, which runs it on an utterance's samples and
 * turns the result into words, score, verdict and evidence. The decoder's own result stays in
 * m_last for lastHearing until a later hear replaces it.
 */
#include "speech/whisper/WhisperEngine.h"

#include "core/OrvimError.h"

namespace orvim::whisper {

WhisperEngine::WhisperEngine(const std::string& folder, std::string name, bool acceptAll)
    : WhisperEngine(Model::load(folder), std::move(name), acceptAll) {}

WhisperEngine::WhisperEngine(std::shared_ptr<const Model> model, std::string name, bool acceptAll)
    : m_model(std::move(model)), m_name(std::move(name)), m_acceptAll(acceptAll) {}

WhisperEngine::~WhisperEngine() = default;

std::string WhisperEngine::description() const { return "Whisper with the model " + m_name; }

void WhisperEngine::setGrammar(const CommandGrammar& grammar) {
  // The new decoder is built before the old one is released, so if its construction throws, the
  // previous grammar stays in force.
  m_decoder = std::make_unique<GrammarDecoder>(m_model, grammar);
}

EngineHearing WhisperEngine::hear(const EngineUtterance& utterance) {
  if (!m_decoder) throw OrvimError(toInt(ErrorNumber::NoGrammar), "No grammar is loaded");
  m_last = m_decoder->hear(utterance.samples);
  EngineHearing heard;
  heard.words = m_last.words;
  heard.score = m_last.score;
  heard.evidenceComplete = !heard.words.empty();
  // The decoder's one rule judges whole utterances and pieces alike, and
  // holds the window's phrases to the same bar as the rest.
  heard.accepted = !heard.words.empty() && (m_acceptAll || m_last.accepted);
  // There is no stricter bar here: with m_acceptAll set, words the decoder did not accept count as
  // strictly accepted too, while an empty result fails both.
  heard.acceptedStrict = heard.accepted;
  heard.evidence = {{"no_speech_probability", m_last.noSpeechProbability},
                    {"grammar_log_probability", m_last.grammarLogProbability},
                    {"free_log_probability", m_last.freeLogProbability},
                    {"window_frames", static_cast<double>(m_last.windowFrames)}};
  return heard;
}

}  // namespace orvim::whisper
