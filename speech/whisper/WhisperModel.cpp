#include "speech/whisper/WhisperModel.h"

#include "speech/whisper/BpeTokenizer.h"
#include "speech/whisper/ModelFiles.h"
#include "speech/whisper/SafeTensors.h"

#include <unsupported/Eigen/SpecialFunctions>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace orvim::whisper {

using RowMatrix = Eigen::Matrix<float, Eigen::Dynamic, Eigen::Dynamic, Eigen::RowMajor>;
using Eigen::Index;
using Eigen::MatrixXf;
using Eigen::VectorXf;

// weight * x. For a few columns (the hypotheses of a beam) a general
// matrix-matrix product packs the whole weight matrix again at every call and
// measured slower than a matrix-vector product per column; so the weight's
// rows go in blocks small enough to stay in cache while every column is
// multiplied by them, and the weights are read from memory once. A window
// of many positions takes the general product.
MatrixXf multiply(const RowMatrix& weight, const MatrixXf& x) {
  constexpr Index kFewColumns = 16;
  if (x.cols() == 1 || x.cols() > kFewColumns) return weight * x;
  // About 128 KiB of weights a block.
  const Index block = std::max<Index>(16, (Index{128} << 10) / (static_cast<Index>(sizeof(float)) * weight.cols()));
  MatrixXf y(weight.rows(), x.cols());
  for (Index r = 0; r < weight.rows(); r += block) {
    const Index rows = std::min(block, weight.rows() - r);
    const auto w = weight.middleRows(r, rows);
    for (Index j = 0; j < x.cols(); ++j) y.col(j).segment(r, rows).noalias() = w * x.col(j);
  }
  return y;
}

// Activations are column-major, one column per position, so that a layer's
// weights (rows are outputs, as stored) multiply a whole window at once.
struct Linear {
  RowMatrix weight;  // out x in
  VectorXf bias;     // empty where the layer has none

  MatrixXf operator()(const MatrixXf& x) const {
    MatrixXf y = multiply(weight, x);
    if (bias.size() > 0) y.colwise() += bias;
    return y;
  }
};

struct LayerNorm {
  VectorXf weight;
  VectorXf bias;

  MatrixXf operator()(const MatrixXf& x) const {
    MatrixXf y(x.rows(), x.cols());
    const float n = static_cast<float>(x.rows());
    for (Index t = 0; t < x.cols(); ++t) {
      const float mean = x.col(t).sum() / n;
      const VectorXf centred = x.col(t).array() - mean;
      const float variance = centred.squaredNorm() / n;
      y.col(t) = (centred * (1.0f / std::sqrt(variance + 1e-5f))).cwiseProduct(weight) + bias;
    }
    return y;
  }
};

struct Attention {
  Linear q, k, v, out;
};

struct EncoderLayer {
  LayerNorm selfNorm;
  Attention self;
  LayerNorm ffnNorm;
  Linear fc1, fc2;
};

struct DecoderLayer {
  LayerNorm selfNorm;
  Attention self;
  LayerNorm crossNorm;
  Attention cross;
  LayerNorm ffnNorm;
  Linear fc1, fc2;
};

struct AudioFeatures {
  // Per decoder layer: the encoder's output projected to keys and values.
  std::vector<MatrixXf> keys;
  std::vector<MatrixXf> values;
};

namespace {

// GELU as the reference computes it, with erf (not the tanh approximation).
void gelu(MatrixXf& x) { x = (0.5f * x.array() * (1.0f + (x.array() * std::numbers::sqrt2_v<float> / 2.0f).erf())).matrix(); }

// Multi-head attention of queries q (already scaled) on keys k and values v,
// each d x positions. With causalOffset >= 0, query j sees keys up to
// causalOffset + j.
MatrixXf attend(const MatrixXf& q, const MatrixXf& k, const MatrixXf& v, int heads, Index causalOffset) {
  const Index headDim = q.rows() / heads;
  MatrixXf out(q.rows(), q.cols());
  for (int h = 0; h < heads; ++h) {
    const Index r = h * headDim;
    MatrixXf scores = k.middleRows(r, headDim).transpose() * q.middleRows(r, headDim);  // keys x queries
    for (Index j = 0; j < scores.cols(); ++j) {
      Index visible = scores.rows();
      if (causalOffset >= 0) visible = std::min(visible, causalOffset + j + 1);
      auto column = scores.col(j).head(visible);
      const float top = column.maxCoeff();
      column = (column.array() - top).exp().matrix();
      column /= column.sum();
      scores.col(j).tail(scores.rows() - visible).setZero();
    }
    out.middleRows(r, headDim).noalias() = v.middleRows(r, headDim) * scores;
  }
  return out;
}

std::string shapeText(const std::vector<std::int64_t>& shape) {
  std::string s = "[";
  for (std::size_t i = 0; i < shape.size(); ++i) s += (i ? ", " : "") + std::to_string(shape[i]);
  return s + "]";
}

// Slaney's mel scale: linear below 1 kHz, logarithmic above.
double hertzToMel(double hz) {
  const double logStep = 27.0 / std::log(6.4);
  return hz < 1000.0 ? 3.0 * hz / 200.0 : 15.0 + std::log(hz / 1000.0) * logStep;
}
double melToHertz(double mel) {
  const double logStep = std::log(6.4) / 27.0;
  return mel < 15.0 ? 200.0 * mel / 3.0 : 1000.0 * std::exp(logStep * (mel - 15.0));
}

class WeightReader {
public:
  WeightReader(const SafeTensorsFile& file, std::size_t& bytes) : m_file(file), m_bytes(bytes) {}

  void read(const std::string& name, std::vector<std::int64_t> shape, float* out) {
    const TensorInfo* t = m_file.find(name);
    if (t == nullptr) throw ModelError("model.safetensors: tensor " + name + " is missing");
    if (t->shape != shape) {
      throw ModelError("model.safetensors: tensor " + name + " has the shape " + shapeText(t->shape) +
                       ", config.json asks for " + shapeText(shape));
    }
    m_file.read(*t, out);
    // A NaN or infinity in any weight would spread to every logit and read as
    // a result.
    if (!Eigen::Map<const Eigen::ArrayXf>(out, static_cast<Index>(t->elements())).isFinite().all()) {
      throw ModelError("model.safetensors: tensor " + name + " holds numbers that are not finite");
    }
    m_bytes += static_cast<std::size_t>(t->elements()) * sizeof(float);
  }
  RowMatrix matrix(const std::string& name, Index rows, Index cols) {
    RowMatrix m(rows, cols);
    read(name, {rows, cols}, m.data());
    return m;
  }
  VectorXf vector(const std::string& name, Index n) {
    VectorXf v(n);
    read(name, {n}, v.data());
    return v;
  }
  Linear linear(const std::string& name, Index out, Index in, bool withBias = true) {
    Linear l{matrix(name + ".weight", out, in), VectorXf()};
    if (withBias) l.bias = vector(name + ".bias", out);
    return l;
  }
  LayerNorm norm(const std::string& name, Index n) { return {vector(name + ".weight", n), vector(name + ".bias", n)}; }
  Attention attention(const std::string& name, Index d) {
    return {linear(name + ".q_proj", d, d), linear(name + ".k_proj", d, d, false), linear(name + ".v_proj", d, d),
            linear(name + ".out_proj", d, d)};
  }

private:
  const SafeTensorsFile& m_file;
  std::size_t& m_bytes;
};

class WhisperModel;

class WhisperDecoder final : public Model::Decoder {
public:
  WhisperDecoder(std::shared_ptr<const WhisperModel> model, std::shared_ptr<const AudioFeatures> audio);
  std::unique_ptr<Decoder> clone() const override { return std::make_unique<WhisperDecoder>(*this); }
  Eigen::VectorXf feed(std::span<const int> tokens) override;
  Eigen::VectorXf feedFor(std::span<const int> tokens, std::span<const int> candidates) override;
  int length() const override { return static_cast<int>(m_length); }

private:
  friend class WhisperModel;
  // Feeds tokens; returns the last one's output after the final norm.
  VectorXf advance(std::span<const int> tokens);
  // Makes room in the cache for `positions` tokens. The cache keeps room to
  // spare, so that a token at a time does not copy it all each time.
  void reserve(Index positions);

  std::shared_ptr<const WhisperModel> m_model;
  std::shared_ptr<const AudioFeatures> m_audio;
  // Per layer, the keys and values of the tokens fed so far (the first
  // m_length columns).
  std::vector<MatrixXf> m_keys;
  std::vector<MatrixXf> m_values;
  Index m_length = 0;
};

class WhisperModel final : public Model, public std::enable_shared_from_this<WhisperModel> {
public:
  explicit WhisperModel(const std::string& folder);

  const Config& config() const override { return m_config; }
  const Tokenizer& tokenizer() const override { return m_tokenizer; }
  std::size_t weightBytes() const override { return m_weightBytes; }
  Eigen::MatrixXf logMel(std::span<const float> samples, int frames) const override;
  std::shared_ptr<const AudioFeatures> encode(const Eigen::MatrixXf& mel) const override;
  std::unique_ptr<Decoder> decoder(std::shared_ptr<const AudioFeatures> audio) const override {
    if (!audio) throw ModelError("decoder: no audio features");
    return std::make_unique<WhisperDecoder>(shared_from_this(), std::move(audio));
  }
  Eigen::MatrixXf feedEach(std::span<Decoder* const> decoders, std::span<const int> tokens) const override;

  Config m_config;
  BpeTokenizer m_tokenizer;
  std::size_t m_weightBytes = 0;

  // Front end: the DFT as two matrices (bins x n_fft), the window folded in,
  // and the mel filters (mel bins x FFT bins).
  MatrixXf m_dftCos, m_dftSin, m_melFilters;

  RowMatrix m_conv1, m_conv2;  // d x (in channels * 3), as stored
  VectorXf m_conv1Bias, m_conv2Bias;
  RowMatrix m_encoderPositions;  // positions x d
  std::vector<EncoderLayer> m_encoderLayers;
  LayerNorm m_encoderNorm;

  RowMatrix m_tokenEmbedding;    // vocab x d, also the output projection
  RowMatrix m_decoderPositions;  // positions x d
  std::vector<DecoderLayer> m_decoderLayers;
  LayerNorm m_decoderNorm;
};

// A 1-D convolution of width 3, padding 1, as a product: the input's
// columns gathered into (channels * 3) x outputs, channel-major as the
// weights are stored.
MatrixXf convolve(const RowMatrix& weight, const VectorXf& bias, const MatrixXf& in, Index stride) {
  const Index channels = in.rows();
  const Index outputs = (in.cols() + 2 - 3) / stride + 1;
  MatrixXf gathered = MatrixXf::Zero(channels * 3, outputs);
  for (Index t = 0; t < outputs; ++t) {
    for (Index k = 0; k < 3; ++k) {
      const Index source = t * stride + k - 1;
      if (source < 0 || source >= in.cols()) continue;
      for (Index c = 0; c < channels; ++c) gathered(c * 3 + k, t) = in(c, source);
    }
  }
  MatrixXf out = weight * gathered;
  out.colwise() += bias;
  gelu(out);
  return out;
}

Config readConfigFiles(const std::string& folder) {
  Config config;
  parseModelConfig(readModelFile(folder, "config.json", 4u << 20), config);
  if (::access((folder + "/generation_config.json").c_str(), F_OK) == 0) {
    parseGenerationConfig(readModelFile(folder, "generation_config.json", 4u << 20), config);
  }
  parsePreprocessorConfig(readModelFile(folder, "preprocessor_config.json", 16u << 20), config);
  return config;
}

WhisperModel::WhisperModel(const std::string& folder)
    : m_config(readConfigFiles(folder)), m_tokenizer(BpeTokenizer::fromFolder(folder)) {

  Config& c = m_config;
  // The tokenizer files may name a few tokens past the model's vocabulary
  // (the English-only models' last timestamp); those can never come out.
  const auto special = [&](std::initializer_list<const char*> names, bool required) {
    for (const char* name : names) {
      const int id = m_tokenizer.find(name);
      if (id >= c.vocabSize) {
        throw ModelError(std::string("added_tokens.json: the token ") + name + " is past the vocabulary of config.json");
      }
      if (id >= 0) return id;
    }
    if (required) throw ModelError(std::string("added_tokens.json: the token ") + *names.begin() + " is missing");
    return -1;
  };
  c.startOfTranscript = special({"<|startoftranscript|>"}, true);
  c.endOfText = special({"<|endoftext|>"}, true);
  c.noTimestamps = special({"<|notimestamps|>"}, true);
  c.english = special({"<|en|>"}, c.multilingual);
  c.transcribe = special({"<|transcribe|>"}, c.multilingual);
  c.noSpeech = special({"<|nospeech|>", "<|nocaptions|>"}, false);
  c.timestampBegin = special({"<|0.00|>"}, false);

  // Front end.
  const Index n = c.nFft;
  const Index bins = n / 2 + 1;
  m_dftCos.resize(bins, n);
  m_dftSin.resize(bins, n);
  for (Index k = 0; k < bins; ++k) {
    for (Index i = 0; i < n; ++i) {
      // The periodic Hann window, folded into the transform.
      const double window = 0.5 - 0.5 * std::cos(2.0 * std::numbers::pi * static_cast<double>(i) / static_cast<double>(n));
      const double angle = 2.0 * std::numbers::pi * static_cast<double>((k * i) % n) / static_cast<double>(n);
      m_dftCos(k, i) = static_cast<float>(window * std::cos(angle));
      m_dftSin(k, i) = static_cast<float>(window * std::sin(angle));
    }
  }
  // Triangular filters evenly spaced on the mel scale from 0 to 8 kHz, each
  // scaled to unit area (Slaney's normalisation).
  const int mels = c.numMelBins;
  std::vector<double> edges(static_cast<std::size_t>(mels) + 2);
  const double melLow = hertzToMel(0.0), melHigh = hertzToMel(8000.0);
  for (std::size_t i = 0; i < edges.size(); ++i) {
    edges[i] = melToHertz(melLow + (melHigh - melLow) * static_cast<double>(i) / static_cast<double>(mels + 1));
  }
  m_melFilters.resize(mels, bins);
  for (Index k = 0; k < bins; ++k) {
    const double hz = static_cast<double>(c.samplingRate / 2) * static_cast<double>(k) / static_cast<double>(bins - 1);
    for (int m = 0; m < mels; ++m) {
      const auto i = static_cast<std::size_t>(m);
      const double down = (hz - edges[i]) / (edges[i + 1] - edges[i]);
      const double up = (edges[i + 2] - hz) / (edges[i + 2] - edges[i + 1]);
      const double area = 2.0 / (edges[i + 2] - edges[i]);
      m_melFilters(m, k) = static_cast<float>(std::max(0.0, std::min(down, up)) * area);
    }
  }

  SafeTensorsFile weights(folder + "/model.safetensors", "model.safetensors");
  WeightReader r(weights, m_weightBytes);
  const Index d = c.dModel;
  m_conv1.resize(d, c.numMelBins * 3);
  r.read("model.encoder.conv1.weight", {d, c.numMelBins, 3}, m_conv1.data());
  m_conv1Bias = r.vector("model.encoder.conv1.bias", d);
  m_conv2.resize(d, d * 3);
  r.read("model.encoder.conv2.weight", {d, d, 3}, m_conv2.data());
  m_conv2Bias = r.vector("model.encoder.conv2.bias", d);
  m_encoderPositions = r.matrix("model.encoder.embed_positions.weight", c.maxSourcePositions, d);
  for (int i = 0; i < c.encoderLayers; ++i) {
    const std::string p = "model.encoder.layers." + std::to_string(i);
    m_encoderLayers.push_back({r.norm(p + ".self_attn_layer_norm", d), r.attention(p + ".self_attn", d),
                               r.norm(p + ".final_layer_norm", d), r.linear(p + ".fc1", c.encoderFfnDim, d),
                               r.linear(p + ".fc2", d, c.encoderFfnDim)});
  }
  m_encoderNorm = r.norm("model.encoder.layer_norm", d);

  m_tokenEmbedding = r.matrix("model.decoder.embed_tokens.weight", c.vocabSize, d);
  m_decoderPositions = r.matrix("model.decoder.embed_positions.weight", c.maxTargetPositions, d);
  for (int i = 0; i < c.decoderLayers; ++i) {
    const std::string p = "model.decoder.layers." + std::to_string(i);
    m_decoderLayers.push_back({r.norm(p + ".self_attn_layer_norm", d), r.attention(p + ".self_attn", d),
                               r.norm(p + ".encoder_attn_layer_norm", d), r.attention(p + ".encoder_attn", d),
                               r.norm(p + ".final_layer_norm", d), r.linear(p + ".fc1", c.decoderFfnDim, d),
                               r.linear(p + ".fc2", d, c.decoderFfnDim)});
  }
  m_decoderNorm = r.norm("model.decoder.layer_norm", d);
}

Eigen::MatrixXf WhisperModel::logMel(std::span<const float> samples, int frames) const {
  const Config& c = m_config;
  if (frames < 2 || frames % 2 != 0 || frames > 2 * c.maxSourcePositions) {
    throw ModelError("front end: a window of " + std::to_string(frames) + " frames (an even number up to " +
                     std::to_string(2 * c.maxSourcePositions) + ")");
  }
  const Index n = c.nFft, hop = c.hopLength, half = n / 2;
  const Index length = static_cast<Index>(frames) * hop;
  if (length <= half) throw ModelError("front end: a window shorter than the FFT");
  // Samples padded with zeros (or cut) to the window, then reflected by half
  // an FFT at both ends so that frame t is centred on sample t * hop.
  std::vector<float> padded(static_cast<std::size_t>(length + 2 * half), 0.0f);
  const auto sample = [&](Index i) {
    return i < static_cast<Index>(samples.size()) ? samples[static_cast<std::size_t>(i)] : 0.0f;
  };
  for (Index i = 0; i < length; ++i) padded[static_cast<std::size_t>(half + i)] = sample(i);
  for (Index i = 1; i <= half; ++i) {
    padded[static_cast<std::size_t>(half - i)] = sample(i);
    padded[static_cast<std::size_t>(half + length - 1 + i)] = sample(length - 1 - i);
  }
  // The reference computes one frame more and drops it.
  MatrixXf framesMatrix(n, frames);
  for (Index t = 0; t < frames; ++t) {
    framesMatrix.col(t) = Eigen::Map<const VectorXf>(padded.data() + t * hop, n);
  }
  const MatrixXf re = m_dftCos * framesMatrix;
  const MatrixXf im = m_dftSin * framesMatrix;
  const MatrixXf power = (re.array().square() + im.array().square()).matrix();
  MatrixXf mel = m_melFilters * power;
  mel = mel.array().max(1e-10f).log10().matrix();
  const float floor = mel.maxCoeff() - 8.0f;
  mel = ((mel.array().max(floor) + 4.0f) / 4.0f).matrix();
  return mel;
}

std::shared_ptr<const AudioFeatures> WhisperModel::encode(const Eigen::MatrixXf& mel) const {
  const Config& c = m_config;
  if (mel.rows() != c.numMelBins || mel.cols() < 2 || mel.cols() % 2 != 0 || mel.cols() > 2 * c.maxSourcePositions) {
    throw ModelError("encoder: a spectrogram of " + std::to_string(mel.rows()) + " x " + std::to_string(mel.cols()));
  }
  MatrixXf x = convolve(m_conv2, m_conv2Bias, convolve(m_conv1, m_conv1Bias, mel, 1), 2);
  // The sinusoidal positions as stored, the first frames / 2 of them.
  x += m_encoderPositions.topRows(x.cols()).transpose();
  const float scale = 1.0f / std::sqrt(static_cast<float>(c.dModel / c.encoderHeads));
  for (const EncoderLayer& l : m_encoderLayers) {
    const MatrixXf h = l.selfNorm(x);
    const MatrixXf q = l.self.q(h) * scale;
    x += l.self.out(attend(q, l.self.k(h), l.self.v(h), c.encoderHeads, -1));
    MatrixXf f = l.fc1(l.ffnNorm(x));
    gelu(f);
    x += l.fc2(f);
  }
  const MatrixXf encoded = m_encoderNorm(x);
  auto audio = std::make_shared<AudioFeatures>();
  for (const DecoderLayer& l : m_decoderLayers) {
    audio->keys.push_back(l.cross.k(encoded));
    audio->values.push_back(l.cross.v(encoded));
  }
  return audio;
}

WhisperDecoder::WhisperDecoder(std::shared_ptr<const WhisperModel> model, std::shared_ptr<const AudioFeatures> audio)
    : m_model(std::move(model)), m_audio(std::move(audio)) {
  const Index d = m_model->m_config.dModel;
  m_keys.assign(m_model->m_decoderLayers.size(), MatrixXf(d, 0));
  m_values.assign(m_model->m_decoderLayers.size(), MatrixXf(d, 0));
}

Eigen::VectorXf WhisperDecoder::feed(std::span<const int> tokens) {
  return m_model->m_tokenEmbedding * advance(tokens);
}

Eigen::VectorXf WhisperDecoder::feedFor(std::span<const int> tokens, std::span<const int> candidates) {
  const int vocab = m_model->m_config.vocabSize;
  for (int c : candidates) {
    if (c < 0 || c >= vocab) throw ModelError("decoder: token " + std::to_string(c) + " is not in the vocabulary");
  }
  const VectorXf last = advance(tokens);
  VectorXf logits(static_cast<Index>(candidates.size()));
  for (std::size_t i = 0; i < candidates.size(); ++i) {
    logits(static_cast<Index>(i)) = m_model->m_tokenEmbedding.row(candidates[i]).dot(last.transpose());
  }
  return logits;
}

VectorXf WhisperDecoder::advance(std::span<const int> tokens) {
  const WhisperModel& m = *m_model;
  const Config& c = m.m_config;
  const auto n = static_cast<Index>(tokens.size());
  if (n == 0) throw ModelError("decoder: no tokens to feed");
  if (m_length + n > c.maxTargetPositions) {
    throw ModelError("decoder: more than " + std::to_string(c.maxTargetPositions) + " tokens");
  }
  MatrixXf x(c.dModel, n);
  for (Index j = 0; j < n; ++j) {
    const int token = tokens[static_cast<std::size_t>(j)];
    if (token < 0 || token >= c.vocabSize) throw ModelError("decoder: token " + std::to_string(token) + " is not in the vocabulary");
    x.col(j) = (m.m_tokenEmbedding.row(token) + m.m_decoderPositions.row(m_length + j)).transpose();
  }
  reserve(m_length + n);
  const float scale = 1.0f / std::sqrt(static_cast<float>(c.dModel / c.decoderHeads));
  for (std::size_t i = 0; i < m.m_decoderLayers.size(); ++i) {
    const DecoderLayer& l = m.m_decoderLayers[i];
    MatrixXf h = l.selfNorm(x);
    const MatrixXf q = l.self.q(h) * scale;
    MatrixXf& keys = m_keys[i];
    MatrixXf& values = m_values[i];
    keys.middleCols(m_length, n) = l.self.k(h);
    values.middleCols(m_length, n) = l.self.v(h);
    x += l.self.out(attend(q, keys.leftCols(m_length + n), values.leftCols(m_length + n), c.decoderHeads, m_length));

    h = l.crossNorm(x);
    x += l.cross.out(attend(l.cross.q(h) * scale, m_audio->keys[i], m_audio->values[i], c.decoderHeads, -1));

    MatrixXf f = l.fc1(l.ffnNorm(x));
    gelu(f);
    x += l.fc2(f);
  }
  m_length += n;
  return m.m_decoderNorm(x.rightCols(1));
}

void WhisperDecoder::reserve(Index positions) {
  if (m_keys.empty() || m_keys.front().cols() >= positions) return;
  const Index room = std::min<Index>(m_model->m_config.maxTargetPositions, std::max<Index>(2 * positions, 16));
  for (std::size_t i = 0; i < m_keys.size(); ++i) {
    m_keys[i].conservativeResize(Eigen::NoChange, room);
    m_values[i].conservativeResize(Eigen::NoChange, room);
  }
}

// The same layers as advance, with one column per hypothesis: every product
// with a weight matrix (the vocabulary projection above all) is one
// matrix-matrix product over the whole batch. Only self-attention, on each
// hypothesis's own cache, goes a column at a time; hypotheses of the same
// audio attend to it in one product.
Eigen::MatrixXf WhisperModel::feedEach(std::span<Decoder* const> decoders, std::span<const int> tokens) const {
  const Config& c = m_config;
  if (decoders.size() != tokens.size()) {
    throw ModelError("decoder: " + std::to_string(tokens.size()) + " tokens for " + std::to_string(decoders.size()) +
                     " hypotheses");
  }
  std::vector<WhisperDecoder*> hs;
  for (std::size_t j = 0; j < decoders.size(); ++j) {
    auto* d = dynamic_cast<WhisperDecoder*>(decoders[j]);
    if (d == nullptr || d->m_model.get() != this) throw ModelError("decoder: a hypothesis of another model");
    if (std::find(hs.begin(), hs.end(), d) != hs.end()) throw ModelError("decoder: the same hypothesis twice");
    if (tokens[j] < 0 || tokens[j] >= c.vocabSize) {
      throw ModelError("decoder: token " + std::to_string(tokens[j]) + " is not in the vocabulary");
    }
    if (d->m_length + 1 > c.maxTargetPositions) {
      throw ModelError("decoder: more than " + std::to_string(c.maxTargetPositions) + " tokens");
    }
    hs.push_back(d);
  }
  const auto n = static_cast<Index>(hs.size());
  if (n == 0) return MatrixXf(c.vocabSize, 0);
  bool oneAudio = true;
  MatrixXf x(c.dModel, n);
  for (Index j = 0; j < n; ++j) {
    WhisperDecoder& d = *hs[static_cast<std::size_t>(j)];
    oneAudio = oneAudio && d.m_audio == hs.front()->m_audio;
    d.reserve(d.m_length + 1);
    x.col(j) = (m_tokenEmbedding.row(tokens[static_cast<std::size_t>(j)]) + m_decoderPositions.row(d.m_length)).transpose();
  }
  const float scale = 1.0f / std::sqrt(static_cast<float>(c.dModel / c.decoderHeads));
  MatrixXf attended(c.dModel, n);
  for (std::size_t i = 0; i < m_decoderLayers.size(); ++i) {
    const DecoderLayer& l = m_decoderLayers[i];
    MatrixXf h = l.selfNorm(x);
    const MatrixXf q = l.self.q(h) * scale;
    const MatrixXf k = l.self.k(h);
    const MatrixXf v = l.self.v(h);
    for (Index j = 0; j < n; ++j) {
      WhisperDecoder& d = *hs[static_cast<std::size_t>(j)];
      MatrixXf& keys = d.m_keys[i];
      MatrixXf& values = d.m_values[i];
      keys.col(d.m_length) = k.col(j);
      values.col(d.m_length) = v.col(j);
      attended.col(j) = attend(q.col(j), keys.leftCols(d.m_length + 1), values.leftCols(d.m_length + 1), c.decoderHeads, -1);
    }
    x += l.self.out(attended);

    h = l.crossNorm(x);
    const MatrixXf crossQ = l.cross.q(h) * scale;
    if (oneAudio) {
      const AudioFeatures& audio = *hs.front()->m_audio;
      attended = attend(crossQ, audio.keys[i], audio.values[i], c.decoderHeads, -1);
    } else {
      for (Index j = 0; j < n; ++j) {
        const AudioFeatures& audio = *hs[static_cast<std::size_t>(j)]->m_audio;
        attended.col(j) = attend(crossQ.col(j), audio.keys[i], audio.values[i], c.decoderHeads, -1);
      }
    }
    x += l.cross.out(attended);

    MatrixXf f = l.fc1(l.ffnNorm(x));
    gelu(f);
    x += l.fc2(f);
  }
  for (WhisperDecoder* d : hs) ++d->m_length;
  return multiply(m_tokenEmbedding, m_decoderNorm(x));
}

}  // namespace

Eigen::MatrixXf Model::feedEach(std::span<Decoder* const> decoders, std::span<const int> tokens) const {
  const Config& c = config();
  if (decoders.size() != tokens.size()) {
    throw ModelError("decoder: " + std::to_string(tokens.size()) + " tokens for " + std::to_string(decoders.size()) +
                     " hypotheses");
  }
  for (std::size_t j = 0; j < decoders.size(); ++j) {
    if (std::find(decoders.begin(), decoders.begin() + static_cast<std::ptrdiff_t>(j), decoders[j]) !=
        decoders.begin() + static_cast<std::ptrdiff_t>(j)) {
      throw ModelError("decoder: the same hypothesis twice");
    }
    if (tokens[j] < 0 || tokens[j] >= c.vocabSize) {
      throw ModelError("decoder: token " + std::to_string(tokens[j]) + " is not in the vocabulary");
    }
    if (decoders[j]->length() + 1 > c.maxTargetPositions) {
      throw ModelError("decoder: more than " + std::to_string(c.maxTargetPositions) + " tokens");
    }
  }
  MatrixXf logits(c.vocabSize, static_cast<Index>(decoders.size()));
  for (std::size_t j = 0; j < decoders.size(); ++j) {
    logits.col(static_cast<Index>(j)) = decoders[j]->feed(tokens.subspan(j, 1));
  }
  return logits;
}

std::shared_ptr<const Model> Model::load(const std::string& folder) {
  return std::make_shared<WhisperModel>(folder);
}

}  // namespace orvim::whisper
