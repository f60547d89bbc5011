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
    // TMPDIR when it is set (the fuzz runs point it into their work folder,
    // so that what a crashed run leaves stays there), else memory.
    const char* tmpdir = std::getenv("TMPDIR");
    std::string base = tmpdir != nullptr && *tmpdir != '\0' ? tmpdir
                       : std::filesystem::is_directory("/dev/shm") ? "/dev/shm"
                                                                    : std::filesystem::temp_directory_path().string();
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
