#pragma once
// Whisper, the encoder-decoder speech model, run in the project over Eigen.
// The model is read from a folder laid out as the model hub serves it
// (config.json, model.safetensors, vocab.json, merges.txt, added_tokens.json,
// preprocessor_config.json, tokenizer.json), with no conversion step.
//
// Audio goes in as 16 kHz mono samples in [-1, 1]. The window is not padded
// to 30 s: the caller chooses how many 10 ms frames the encoder sees (the
// utterance and a margin), and the encoder runs over frames / 2 positions.

#include <Eigen/Core>

#include <cstddef>
#include <memory>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace orvim::whisper {

// A model folder that cannot be used: the message names the file and what is
// wrong with it ("model.safetensors: tensor model.encoder.conv1.weight runs
// past the end of the file"), in words fit for the status line.
class ModelError : public std::runtime_error {
public:
  using std::runtime_error::runtime_error;
};

// What config.json, generation_config.json and the tokenizer files say.
struct Config {
  int numMelBins = 80;
  int dModel = 384;
  int encoderLayers = 4;
  int encoderHeads = 6;
  int encoderFfnDim = 1536;
  int decoderLayers = 4;
  int decoderHeads = 6;
  int decoderFfnDim = 1536;
  int maxSourcePositions = 1500;  // encoder positions of a 30 s window
  int maxTargetPositions = 448;
  int vocabSize = 51864;
  bool multilingual = false;
  // Special tokens, -1 where the model has none.
  int startOfTranscript = -1;  // <|startoftranscript|>
  int endOfText = -1;          // <|endoftext|>
  int english = -1;            // <|en|> (multilingual models)
  int transcribe = -1;         // <|transcribe|> (multilingual models)
  int noTimestamps = -1;       // <|notimestamps|>
  int noSpeech = -1;           // <|nospeech|> or <|nocaptions|>
  int timestampBegin = -1;     // <|0.00|>: every id from here on is a timestamp
  // Tokens the reference never lets a free decode write, and those it keeps
  // from the first position (generation_config.json, else config.json).
  std::vector<int> suppressTokens;
  std::vector<int> beginSuppressTokens;
  // The front end (preprocessor_config.json): samples per FFT and per frame.
  int nFft = 400;
  int hopLength = 160;
  int samplingRate = 16000;
};

// Byte-level BPE, as the model's own tokenizer files define it.
class Tokenizer {
public:
  virtual ~Tokenizer() = default;
  // The bytes a token stands for (UTF-8 pieces, " five" with its space);
  // special tokens give their own name ("<|endoftext|>").
  virtual const std::string& bytes(int id) const = 0;
  // The ids the model's tokenizer gives a text, without special tokens.
  virtual std::vector<int> encode(std::string_view text) const = 0;
  // The text of ids, special tokens left out.
  virtual std::string decode(std::span<const int> ids) const = 0;
  // A token by its exact text (special or not), or -1.
  virtual int find(std::string_view tokenText) const = 0;
  virtual int size() const = 0;
};

// The encoder's output for one window, with each decoder layer's
// cross-attention keys and values already projected.
struct AudioFeatures;

// The model's methods are const and keep no state: several threads may
// encode and decode at once. A Decoder belongs to one thread at a time; it
// keeps the model alive.
class Model {
public:
  virtual ~Model() = default;
  // Throws ModelError for a missing, truncated or corrupt file, a config of
  // another shape, or weights whose shapes do not match the config.
  static std::shared_ptr<const Model> load(const std::string& folder);

  virtual const Config& config() const = 0;
  virtual const Tokenizer& tokenizer() const = 0;
  // Bytes the weights take in memory.
  virtual std::size_t weightBytes() const = 0;

  // The log-mel spectrogram as the model's feature extractor computes it,
  // of the samples padded with zeros (or cut) to `frames` frames (even, at
  // most 2 * maxSourcePositions; ModelError otherwise): numMelBins rows,
  // `frames` columns.
  virtual Eigen::MatrixXf logMel(std::span<const float> samples, int frames) const = 0;
  // The encoder over a spectrogram of logMel's shape.
  virtual std::shared_ptr<const AudioFeatures> encode(const Eigen::MatrixXf& mel) const = 0;

  // One hypothesis of the decoder: the tokens fed so far and their
  // self-attention cache. Copyable, so that a search can branch.
  class Decoder {
  public:
    virtual ~Decoder() = default;
    virtual std::unique_ptr<Decoder> clone() const = 0;
    // Feeds tokens after those fed before; returns the logits (before
    // softmax, vocabSize of them) of the token that follows the last one
    // fed. ModelError for no tokens, a token outside the vocabulary or one
    // past maxTargetPositions; the hypothesis is then unchanged. Each call
    // projects onto the whole vocabulary.
    virtual Eigen::VectorXf feed(std::span<const int> tokens) = 0;
    // The same, but only the logits of the candidate tokens, in their order
    // (a search that knows which tokens may follow spares the projection
    // onto the whole vocabulary). Not normalised: for log-probabilities over
    // the vocabulary, use feed. ModelError also for a candidate outside the
    // vocabulary. (This default picks them from feed's.)
    virtual Eigen::VectorXf feedFor(std::span<const int> tokens, std::span<const int> candidates) {
      const Eigen::VectorXf all = feed(tokens);
      Eigen::VectorXf picked(static_cast<Eigen::Index>(candidates.size()));
      for (std::size_t i = 0; i < candidates.size(); ++i) {
        if (candidates[i] < 0 || candidates[i] >= all.size()) {
          throw ModelError("decoder: token " + std::to_string(candidates[i]) + " is not in the vocabulary");
        }
        picked(static_cast<Eigen::Index>(i)) = all(candidates[i]);
      }
      return picked;
    }
    virtual int length() const = 0;
  };
  virtual std::unique_ptr<Decoder> decoder(std::shared_ptr<const AudioFeatures> audio) const = 0;

  // Feeds one token to each of several hypotheses of this model at once
  // (tokens[i] to decoders[i]; they may be of different lengths): column i
  // holds the logits decoders[i]->feed(tokens[i]) would give. The weights are
  // read once for all the hypotheses, not once each, so a beam costs little
  // more than one hypothesis. ModelError as feed (sizes that differ, a
  // decoder of another model, or twice the same), and then no hypothesis is
  // changed. (This default feeds them one by one.)
  virtual Eigen::MatrixXf feedEach(std::span<Decoder* const> decoders, std::span<const int> tokens) const;
};

}  // namespace orvim::whisper
