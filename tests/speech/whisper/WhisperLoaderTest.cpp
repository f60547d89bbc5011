// A model folder with one file spoilt: each fault is a ModelError whose
// message names the file and what is wrong, never a crash or a model that
// loads.

#include "speech/whisper/WhisperModel.h"
#include "tests/speech/whisper/WhisperFixture.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstring>
#include <functional>
#include <limits>

namespace orvim::whisper {
namespace {

using whispertest::ScratchModel;

// Runs one parameterised test over a table of faults, each row pairing a function that damages a
// copy of the fixture with a piece of the message the loader must then give. The test loads the
// untouched copy, lets the row spoil it and loads it again. Faults in the weights rely on the
// safetensors layout: eight bytes of little-endian header length, the JSON header, then the tensor
// data. Rows are independent, because each test makes its own scratch folder.
struct LoaderFault {
  const char* name;
  // Called once, after the whole copy has loaded. A const reference is enough, since the edits go
  // to the files on disk.
  std::function<void(const ScratchModel&)> spoil;
  const char* message;  // a part of the error's text
};

// Overwrites only the length field and leaves the header and data in place, so the two disagree:
// 1u << 30 is stored as 00 00 00 40 00 00 00 00. The file must already hold eight bytes, since
// indexing does not grow the string.
void setLength(const ScratchModel& m, std::uint64_t length) {
  std::string file = m.read("model.safetensors");
  for (int i = 0; i < 8; ++i) file[static_cast<std::size_t>(i)] = static_cast<char>((length >> (8 * i)) & 0xff);
  m.write("model.safetensors", file);
}

// ASSERT_EQ returns from this function alone; after a failed removal the caller carries on.
void removeFile(const ScratchModel& m, const char* name) { ASSERT_EQ(std::remove(m.path(name).c_str()), 0); }

// replaceInHeader changes the first match and rewrites the length field, so a header edit reaches
// the checks on tensors. The numbers are picked to break one rule at a time. A shape of [24,32] in
// F32 is 24 * 32 * 4 = 3072 bytes and [24,33] is 3168, while [32,24] keeps 3072, so only the
// comparison with config.json can object. Likewise [3000,67896] is as long as [3072,67968], 64896
// bytes, but begins 72 bytes inside the tensor that ends at 3072.
const LoaderFault kFaults[] = {
    {"weights_missing", [](const ScratchModel& m) { removeFile(m, "model.safetensors"); }, "model.safetensors: missing"},
    {"weights_truncated",
     [](const ScratchModel& m) { m.write("model.safetensors", m.read("model.safetensors").substr(0, 100000)); },
     "runs past the end of the file"},
    {"weights_shorter_than_the_length_field", [](const ScratchModel& m) { m.write("model.safetensors", "\x10\0\0"); },
     "model.safetensors: truncated (no header)"},
    {"header_past_the_end", [](const ScratchModel& m) { setLength(m, 1u << 30); },
     "model.safetensors: truncated (the header runs past the end of the file)"},
    {"header_length_huge", [](const ScratchModel& m) { setLength(m, std::numeric_limits<std::uint64_t>::max()); },
     "model.safetensors: truncated (the header runs past the end of the file)"},
    {"header_not_json", [](const ScratchModel& m) { m.replaceInHeader("{\"__metadata__\"", "[\"__metadata__\""); },
     "model.safetensors: the header is not a JSON object"},
    {"wrong_dtype", [](const ScratchModel& m) { m.replaceInHeader("\"F32\"", "\"I32\""); },
     "has the data type \"I32\" (F32, F16 or BF16 are read)"},
    {"shape_against_byte_range", [](const ScratchModel& m) { m.replaceInHeader("[24,32]", "[24,33]"); },
     "model.safetensors: tensor model.decoder.embed_positions.weight takes 3072 bytes, its shape needs 3168"},
    {"offsets_past_the_end", [](const ScratchModel& m) { m.replaceInHeader("[0,3072]", "[900000000,900003072]"); },
     "model.safetensors: tensor model.decoder.embed_positions.weight runs past the end of the file"},
    {"negative_offset", [](const ScratchModel& m) { m.replaceInHeader("[0,3072]", "[-4,3068]"); },
     "model.decoder.embed_positions.weight has no usable data_offsets"},
    {"overlapping_tensors", [](const ScratchModel& m) { m.replaceInHeader("[3072,67968]", "[3000,67896]"); },
     "overlap"},
    {"wrong_shape", [](const ScratchModel& m) { m.replaceInHeader("[24,32]", "[32,24]"); },
     "model.safetensors: tensor model.decoder.embed_positions.weight has the shape [32, 24], config.json asks for "
     "[24, 32]"},
    {"tensor_missing",
     [](const ScratchModel& m) { m.replaceInHeader("model.encoder.layer_norm.bias", "model.encoder.layer_norm.bias2"); },
     "model.safetensors: tensor model.encoder.layer_norm.bias is missing"},
    {"weights_not_finite",
     [](const ScratchModel& m) {
       std::string file = m.read("model.safetensors");
       std::uint64_t length = 0;
       // Goes from the highest byte down, so the first byte of the file ends up lowest. Without
       // the unsigned cast, a byte of 0x80 or more could be sign-extended and set all the bits
       // above it.
       for (int i = 7; i >= 0; --i) length = (length << 8) | static_cast<unsigned char>(file[static_cast<std::size_t>(i)]);
       const float nan = std::numeric_limits<float>::quiet_NaN();
       // Byte 40 is a multiple of four, so the NaN replaces exactly one float, the one at index
       // 10. Header, shape and size stay valid, which leaves the value itself as the only fault.
       std::memcpy(file.data() + 8 + length + 40, &nan, sizeof nan);  // inside the first tensor
       m.write("model.safetensors", file);
     },
     "model.safetensors: tensor model.decoder.embed_positions.weight holds numbers that are not finite"},
    {"config_of_another_width", [](const ScratchModel& m) { m.replace("config.json", "\"d_model\": 32", "\"d_model\": 64"); },
     "config.json asks for"},
    {"config_of_more_layers",
     [](const ScratchModel& m) { m.replace("config.json", "\"encoder_layers\": 2", "\"encoder_layers\": 3"); },
     "model.safetensors: tensor model.encoder.layers.2."},
    {"config_missing", [](const ScratchModel& m) { removeFile(m, "config.json"); }, "config.json: missing"},
    {"config_not_json", [](const ScratchModel& m) { m.write("config.json", "{\"d_model\": 32,"); }, "config.json: not JSON"},
    {"config_a_list", [](const ScratchModel& m) { m.write("config.json", "[1, 2]"); }, "config.json: not a JSON object"},
    {"config_field_missing", [](const ScratchModel& m) { m.replace("config.json", "\"encoder_layers\"", "\"layers\""); },
     "config.json: encoder_layers is missing"},
    {"config_field_not_whole",
     [](const ScratchModel& m) { m.replace("config.json", "\"decoder_layers\": 2", "\"decoder_layers\": 2.5"); },
     "config.json: decoder_layers is not a whole number"},
    {"config_heads_not_dividing",
     [](const ScratchModel& m) {
       // The width stays 32: four heads divide it into eights, five leave a remainder of 2.
       m.replace("config.json", "\"encoder_attention_heads\": 4", "\"encoder_attention_heads\": 5");
     },
     "config.json: d_model is not a multiple of the attention heads"},
    {"config_of_another_model", [](const ScratchModel& m) { m.replace("config.json", "\"whisper\"", "\"bert\""); },
     "config.json: a model of type \"bert\", not whisper"},
    {"config_a_fifo",
     [](const ScratchModel& m) {
       // The copied file has to go first, as mkfifo fails on a path that exists.
       removeFile(m, "config.json");
       // Opening a FIFO for reading normally blocks until a writer comes, so a loader that did not
       // check the file type first would hang here instead of failing. Mode 0600 keeps permissions
       // from being the fault.
       ASSERT_EQ(::mkfifo(m.path("config.json").c_str(), 0600), 0);
     },
     "config.json: not a regular file"},
    {"vocab_not_json", [](const ScratchModel& m) { m.write("vocab.json", "version https://git-lfs\n"); },
     "vocab.json: not JSON"},
    {"vocab_id_not_a_number", [](const ScratchModel& m) { m.write("vocab.json", "{\"a\": \"one\"}"); },
     "vocab.json: token \"a\" has no usable id"},
    {"vocab_missing", [](const ScratchModel& m) { removeFile(m, "vocab.json"); }, "vocab.json: missing"},
    {"merges_not_pairs", [](const ScratchModel& m) { m.write("merges.txt", "#version: 0.2\nabc\n"); },
     "merges.txt: line 2 is not two symbols"},
    {"added_tokens_not_json", [](const ScratchModel& m) { m.write("added_tokens.json", "<html>"); },
     "added_tokens.json: not JSON"},
    {"special_token_missing",
     [](const ScratchModel& m) {
       // Only the key loses a letter; the id and the JSON stay valid, so the lookup by exact text
       // is what fails.
       m.replace("added_tokens.json", "\"<|startoftranscript|>\"", "\"<|startoftranscrip|>\"");
     },
     "the token <|startoftranscript|> is missing"},
    {"special_token_past_the_vocabulary",
     [](const ScratchModel& m) { m.replace("added_tokens.json", "\"<|notimestamps|>\": 504", "\"<|notimestamps|>\": 9999"); },
     "the token <|notimestamps|> is past the vocabulary of config.json"},
    {"preprocessor_of_other_bins",
     [](const ScratchModel& m) { m.replace("preprocessor_config.json", "\"feature_size\": 80", "\"feature_size\": 128"); },
     "preprocessor_config.json: feature_size 128, config.json has 80 mel bins"},
    {"preprocessor_other_rate",
     [](const ScratchModel& m) {
       // 8000 is a whole number too, but the accepted range has 16000 at both ends, so it gets the
       // same message as a fraction would.
       m.replace("preprocessor_config.json", "\"sampling_rate\": 16000", "\"sampling_rate\": 8000");
     },
     "preprocessor_config.json: sampling_rate is not a whole number from 16000 to 16000"},
};

class LoaderFaults : public ::testing::TestWithParam<LoaderFault> {};

TEST_P(LoaderFaults, AreAModelErrorNamingTheFile) {
  ScratchModel scratch;
  // Shows that the fixture loads before it is spoilt; otherwise an error below could come from the
  // copy and not from the row's fault.
  ASSERT_NO_THROW(Model::load(scratch.folder()));
  GetParam().spoil(scratch);
  try {
    Model::load(scratch.folder());
    // Reached only if load returned. FAIL records the failure and returns, so the handler below
    // does not see it; an exception of another type passes the handler and GoogleTest reports it.
    FAIL() << "the spoilt model loaded";
  } catch (const ModelError& e) {
    // A substring match, so a row may give just the telling part, as "overlap" does.
    EXPECT_NE(std::string(e.what()).find(GetParam().message), std::string::npos) << e.what();
  }
}

// The row's name becomes the end of the test's name, so it must be unique and use only letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(Faults, LoaderFaults, ::testing::ValuesIn(kFaults),
                         [](const auto& row) { return std::string(row.param.name); });

TEST(Loader, AFolderThatIsNotThereNamesTheFirstFileItLooksFor) {
  try {
    Model::load("/nonexistent/whisper");
    FAIL();
  } catch (const ModelError& e) {
    // Compares the whole text, so this also pins config.json as the first file looked for: loading
    // another file earlier would change the message.
    EXPECT_STREQ(e.what(), "config.json: missing");
  }
}

}  // namespace
}  // namespace orvim::whisper
