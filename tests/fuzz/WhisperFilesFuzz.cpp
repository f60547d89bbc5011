// The Whisper model folder's parsers on any bytes. The first byte chooses
// the file: 0 a model.safetensors (the rest is the file, opened and every
// tensor read), 1 a config.json (then the same text as
// preprocessor_config.json), 2 a generation_config.json, 3 the tokenizer's
// files (vocab.json, merges.txt and added_tokens.json, separated by NUL
// bytes; then a text encoded and its ids decoded). Each either refuses the
// bytes with a ModelError or gives what it promises.

#include "tests/fuzz/FuzzCheck.h"

#include "speech/whisper/BpeTokenizer.h"
#include "speech/whisper/ModelFiles.h"
#include "speech/whisper/SafeTensors.h"

#include <fstream>
#include <string>
#include <string_view>
#include <vector>

using namespace orvim::whisper;

namespace {

void safetensors(std::string_view bytes) {
  static const std::string path = std::string(orvim::fuzz::scratchFolder()) + "/model.safetensors";
  {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  }
  const SafeTensorsFile file(path, "model.safetensors");
  std::uint64_t total = 0;
  for (const TensorInfo& t : file.tensors()) {
    FUZZ_CHECK(t.end <= bytes.size() && t.begin <= t.end, "a tensor outside the file");
    total += t.end - t.begin;
    std::vector<float> values(static_cast<std::size_t>(t.elements()));
    file.read(t, values.data());
  }
  FUZZ_CHECK(total <= bytes.size(), "tensors that overlap");
}

void tokenizer(std::string_view bytes) {
  const std::size_t first = bytes.find('\0');
  const std::size_t second = first == std::string_view::npos ? first : bytes.find('\0', first + 1);
  const std::string_view vocab = bytes.substr(0, first);
  const std::string_view merges = first == std::string_view::npos ? std::string_view() : bytes.substr(first + 1, second - first - 1);
  const std::string_view added = second == std::string_view::npos ? std::string_view() : bytes.substr(second + 1);
  const BpeTokenizer t(vocab, merges, added);
  const std::vector<int> ids = t.encode("Five plus 3.5 equals\xc3\xa9 \xe6\x95\xb0  don't\n");
  for (int id : ids) FUZZ_CHECK(id >= 0 && id < t.size(), "an id outside the vocabulary");
  (void)t.decode(ids);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::string_view rest(reinterpret_cast<const char*>(data) + 1, size - 1);
  try {
    switch (data[0] % 4) {
      case 0:
        safetensors(rest);
        break;
      case 1: {
        Config config;
        parseModelConfig(rest, config);
        FUZZ_CHECK(config.dModel % config.encoderHeads == 0 && config.dModel % config.decoderHeads == 0,
                   "heads that do not divide the width");
        parsePreprocessorConfig(rest, config);
        FUZZ_CHECK(config.hopLength >= 1 && config.hopLength <= config.nFft, "a hop past the FFT");
        break;
      }
      case 2: {
        Config config;
        parseGenerationConfig(rest, config);
        break;
      }
      case 3:
        tokenizer(rest);
        break;
    }
  } catch (const ModelError&) {
  }
  return 0;
}
