/*
 * Opens the PulseAudio simple library at run time and looks its functions up by name, once, on the
 * first get().
 */
#include "speech/PulseSimpleLibrary.h"

#include <dlfcn.h>

namespace orvim {

namespace {

template <typename Function>
void find(void* handle, const char* name, Function& function) {
  function = reinterpret_cast<Function>(dlsym(handle, name));
}

PulseSimpleLibrary load() {
  PulseSimpleLibrary library;
  void* handle = dlopen("libpulse-simple.so.0", RTLD_NOW | RTLD_LOCAL);
  // All pointers are still null here, so loaded() is false.
  if (handle == nullptr) return library;
  find(handle, "pa_simple_new", library.simpleNew);
  find(handle, "pa_simple_read", library.simpleRead);
  find(handle, "pa_simple_write", library.simpleWrite);
  find(handle, "pa_simple_drain", library.simpleDrain);
  find(handle, "pa_simple_flush", library.simpleFlush);
  find(handle, "pa_simple_free", library.simpleFree);
  find(handle, "pa_strerror", library.strError);
  // The handle is never closed, since the pointers are valid only while the library stays loaded.
  return library;
}

}  // namespace

const PulseSimpleLibrary& PulseSimpleLibrary::get() {
  static const PulseSimpleLibrary library = load();
  return library;
}

}  // namespace orvim
