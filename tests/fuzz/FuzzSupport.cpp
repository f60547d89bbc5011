#include "tests/fuzz/FuzzCheck.h"

#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>

namespace orvim::fuzz {

namespace {
struct Scratch {
  std::string path;
  Scratch() {
    std::string base = std::filesystem::is_directory("/dev/shm") ? "/dev/shm" : std::filesystem::temp_directory_path().string();
    std::string pattern = base + "/orvim-fuzz-XXXXXX";
    if (mkdtemp(pattern.data()) == nullptr) {
      std::perror("mkdtemp");
      std::abort();
    }
    path = pattern;
  }
  ~Scratch() {
    std::error_code ignored;
    std::filesystem::remove_all(path, ignored);
  }
};
}  // namespace

const char* scratchFolder() {
  static const Scratch scratch;
  return scratch.path.c_str();
}

}  // namespace orvim::fuzz
