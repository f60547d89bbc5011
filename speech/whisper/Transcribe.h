#pragma once
// Unconstrained greedy transcription: what the model writes of a window when
// nothing holds it, with the evidence a rejection rule weighs. English, no
// timestamps.

#include <memory>
#include <span>
#include <string>
#include <vector>

#include <Eigen/Core>

#include "speech/whisper/WhisperModel.h"

namespace orvim::whisper {

struct Transcription {
  std::vector<int> tokens;              // written tokens, the end of text left out
  std::string text;                     // their text
  // Of each written token, then of the end of text: where the model wrote
  // it, or where the token limit cut the text off (how likely the model was
  // to end there).
  std::vector<float> logProbabilities;
  // The model wrote the end of text; false when the token limit cut it off.
  bool ended = false;
  // The no-speech token's probability at the start-of-transcript position;
  // 0 where the model has no such token.
  double noSpeechProbability = 0.0;
};

// The tokens a transcription starts from: <|startoftranscript|>, then for
// multilingual models <|en|> <|transcribe|>, then <|notimestamps|>.
std::vector<int> promptTokens(const Config& config);

// Keeps from logits what the reference's greedy decode never writes: the
// model's suppress list, every special token but the end of text (and
// timestamps), and at the first written position the begin-suppress list.
void suppressForTranscription(const Config& config, Eigen::VectorXf& logits, bool firstToken);

// log softmax of one entry of logits.
float logProbability(const Eigen::VectorXf& logits, int token);

// Greedy decode of audio: at most maxTokens tokens (fewer where the model's
// positions run out), stopping at the end of text.
Transcription transcribe(const Model& model, std::shared_ptr<const AudioFeatures> audio, int maxTokens = 64);
// The same from a decoder fed <|startoftranscript|> alone, with the logits
// that gave (a caller that read the no-speech probability there already).
Transcription transcribe(const Model& model, std::unique_ptr<Model::Decoder> afterStart,
                         const Eigen::VectorXf& startLogits, int maxTokens = 64);
// The no-speech token's probability of the logits that follow
// <|startoftranscript|>; 0 where the model has no such token.
double noSpeechProbability(const Config& config, const Eigen::VectorXf& startLogits);
// The same from 16 kHz samples in a window of `frames` frames.
Transcription transcribe(const Model& model, std::span<const float> samples, int frames, int maxTokens = 64);

}  // namespace orvim::whisper
