#include "app/StartupOptions.h"

#include <cstdlib>

namespace orvim {

StartupOptions StartupOptions::fromEnvironment(const std::function<const char*(const char*)>& lookUp) {
  StartupOptions options;
  if (const char* forced = lookUp("ORVIM_TWIPS_PER_PIXEL")) {
    // The leading number of the text, as atof reads it; "abc" is 0 and ignored.
    const double v = std::atof(forced);
    if (v >= 1.0 && v <= 100.0) options.twipsPerPixel = v;
  }
  if (const char* wav = lookUp("ORVIM_MIC_WAV")) options.microphoneWav = wav;
  // Set is enough, whatever the value.
  options.exitWhenShown = lookUp("ORVIM_EXIT_WHEN_SHOWN") != nullptr;
  return options;
}

StartupOptions StartupOptions::fromEnvironment() {
  return fromEnvironment([](const char* name) -> const char* { return std::getenv(name); });
}

}  // namespace orvim
