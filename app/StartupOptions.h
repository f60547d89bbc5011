#pragma once
// The testing and benchmarking aids the program takes from its environment,
// read once at start-up and handed to the parts they concern:
//   ORVIM_TWIPS_PER_PIXEL  lay the windows out at this scale instead of the
//                          screen's (e.g. 12, as on a 125% desktop);
//   ORVIM_MIC_WAV          play this WAV file in real time as the microphone;
//   ORVIM_EXIT_WHEN_SHOWN  print the resident memory and end at the first
//                          paint, so start-up can be timed from outside.

#include <functional>
#include <optional>
#include <string>

namespace orvim {

struct StartupOptions {
  // Unset unless the variable reads as a number from 1 to 100.
  std::optional<double> twipsPerPixel;
  // Empty: the sound server's default capture device.
  std::string microphoneWav;
  bool exitWhenShown = false;

  // lookUp gives a variable's value, or nullptr when it is not set.
  static StartupOptions fromEnvironment(const std::function<const char*(const char*)>& lookUp);
  // From the process's own environment.
  static StartupOptions fromEnvironment();
};

}  // namespace orvim
