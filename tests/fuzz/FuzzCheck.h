#pragma once
// What every fuzz target shares: the libFuzzer entry points and a check that
// stops the run with a message, so that a broken property is a finding in the
// fuzzer and a failure in the replay of saved inputs alike.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);
extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv);

#define FUZZ_CHECK(condition, what)                                                        \
  do {                                                                                     \
    if (!(condition)) {                                                                    \
      std::fprintf(stderr, "%s:%d: check failed: %s (%s)\n", __FILE__, __LINE__, #condition, \
                   what);                                                                  \
      std::abort();                                                                        \
    }                                                                                      \
  } while (false)

namespace orvim::fuzz {

// A fresh folder of this process for scratch files, removed at exit: under
// TMPDIR when set, else in memory (/dev/shm) when the machine has it, so that
// the targets that must go through files stay fast.
const char* scratchFolder();

}  // namespace orvim::fuzz
