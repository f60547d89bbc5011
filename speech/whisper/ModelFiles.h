#pragma once
// The model folder's JSON and text files: bounded reads of regular files,
// and the parsers of config.json, generation_config.json and
// preprocessor_config.json into a Config. Each fault is a ModelError that
// names the file. The parsers take the files' text, so that they can be
// tried on any bytes.

#include <cstddef>
#include <string>
#include <string_view>

#include <QJsonObject>

#include "speech/whisper/WhisperModel.h"

namespace orvim::whisper {

// The whole of folder/name, a regular file of at most maxBytes; ModelError
// ("vocab.json: missing") otherwise.
std::string readModelFile(const std::string& folder, const std::string& name, std::size_t maxBytes);

// The JSON object a model file holds; ModelError naming fileName when the
// text is not JSON or not an object.
QJsonObject parseObject(std::string_view json, const std::string& fileName);

// config.json: the model's dimensions. Every field must be there, a whole
// number in a sane range, the heads dividing the width.
void parseModelConfig(std::string_view json, Config& config);
// generation_config.json: the tokens the reference never lets a free decode
// write (suppress_tokens, begin_suppress_tokens). Fields left out keep what
// config is given.
void parseGenerationConfig(std::string_view json, Config& config);
// preprocessor_config.json: the front end (feature_size, n_fft, hop_length,
// sampling_rate), checked against the model's mel bins.
void parsePreprocessorConfig(std::string_view json, Config& config);

}  // namespace orvim::whisper
