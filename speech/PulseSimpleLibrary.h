#pragma once
// The sound server's simple client library, loaded when a stream is first
// opened rather than at program start: it brings a dozen codec libraries
// with it, which would slow the window's first appearance for nothing.
// Capture and playback share it.

#include <pulse/error.h>
#include <pulse/simple.h>

namespace orvim {

struct PulseSimpleLibrary {
  decltype(&pa_simple_new) simpleNew = nullptr;
  decltype(&pa_simple_read) simpleRead = nullptr;
  decltype(&pa_simple_write) simpleWrite = nullptr;
  decltype(&pa_simple_drain) simpleDrain = nullptr;
  decltype(&pa_simple_flush) simpleFlush = nullptr;
  decltype(&pa_simple_free) simpleFree = nullptr;
  decltype(&pa_strerror) strError = nullptr;

  // Loaded on the first call; the same afterwards.
  static const PulseSimpleLibrary& get();
  // Every function was found (false when the library is not installed).
  bool loaded() const {
    return simpleNew && simpleRead && simpleWrite && simpleDrain && simpleFlush && simpleFree && strError;
  }
};

}  // namespace orvim
