#pragma once
// A reader of the safetensors format the model hub serves weights in: an
// 8-byte little-endian header length, a JSON header naming each tensor's
// dtype, shape and byte range, then the data. Every fault of the file is a
// ModelError naming it; nothing of the file is trusted before it is checked
// against the file's size. Tensors are read with bounded reads into memory
// of their own (no mapping, so a file cut short later cannot fault the
// program). It does not know which tensors a model needs: the model checks
// names and shapes against its config.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace orvim::whisper {

enum class TensorType { F32, F16, BF16 };

struct TensorInfo {
  std::string name;
  TensorType type = TensorType::F32;
  std::vector<std::int64_t> shape;
  std::uint64_t begin = 0;  // byte range in the data part, after the header
  std::uint64_t end = 0;

  std::int64_t elements() const;
};

class SafeTensorsFile {
public:
  // Opens path and checks its header. fileName is the name the messages use
  // ("model.safetensors").
  SafeTensorsFile(const std::string& path, std::string fileName);
  ~SafeTensorsFile();
  SafeTensorsFile(const SafeTensorsFile&) = delete;
  SafeTensorsFile& operator=(const SafeTensorsFile&) = delete;

  // The tensors of a header of dataBytes bytes of data: each dtype known,
  // each shape's size matching its byte range, each range inside the data
  // and none overlapping another.
  static std::vector<TensorInfo> parseHeader(std::string_view header, std::uint64_t dataBytes,
                                             const std::string& fileName);

  const std::vector<TensorInfo>& tensors() const { return m_tensors; }
  // The tensor of that name, or nullptr.
  const TensorInfo* find(std::string_view name) const;
  // Reads a tensor, converted to float32, into out (tensor.elements() floats).
  void read(const TensorInfo& tensor, float* out) const;

private:
  std::string m_fileName;
  int m_fd = -1;
  std::uint64_t m_dataStart = 0;
  std::vector<TensorInfo> m_tensors;
};

}  // namespace orvim::whisper
