#pragma once
// A source of 16 kHz mono signed 16-bit audio for the recogniser. The
// recognition context owns one and reads it on its worker thread; which device
// or file the samples come from is left to the implementations.

#include <cstddef>
#include <cstdint>

namespace orvim {

class AudioSource {
public:
  static constexpr int kSampleRate = 16000;

  virtual ~AudioSource() = default;
  // Opens the device or file; raises OrvimError when that is impossible.
  virtual void open() = 0;
  // Blocks until up to maxSamples samples are there and returns how many were
  // read; 0 means the stream has ended. Raises OrvimError when the device fails.
  virtual std::size_t read(std::int16_t* buffer, std::size_t maxSamples) = 0;
  // Releases the device or file; harmless when not open.
  virtual void close() = 0;
  // May be called from another thread while open() runs there: makes that
  // open() give up at once (raising OrvimError). For sources whose open can
  // wait on something outside the program; a no-op elsewhere.
  virtual void interrupt() {}
};

}  // namespace orvim
