#pragma once
// Speech synthesised as tools/make-test-audio does it: 16 kHz mono 16-bit
// WAV at a fixed level, half a second of silence before and after.

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace orvim::speechtest {

// synthesiser: "flite" (voice: rms, kal, slt, awb) or "espeak-ng" (voice:
// en-us, en-gb, ...). Returns the path of the WAV written into folder.
inline std::string synthesise(const std::string& folder, const std::string& synthesiser, const std::string& voice,
                              const std::string& text) {
  std::string name = synthesiser + "-" + voice + "-" + text;
  for (char& c : name) {
    if (c == ' ' || c == '\'') c = '_';
  }
  const std::string raw = folder + "/raw.wav";
  const std::string out = folder + "/" + name + ".wav";
  const std::string make = synthesiser == "flite" ? "flite -voice " + voice + " -t \"" + text + "\" -o '" + raw + "'"
                                                  : "espeak-ng -v " + voice + " -w '" + raw + "' \"" + text + "\"";
  const std::string convert = "sox -R '" + raw + "' -r 16000 -c 1 -b 16 -e signed-integer '" + out +
                              "' channels 1 rate -v 16000 gain -n -6 pad 0.5 0.5";
  EXPECT_EQ(std::system((make + " && " + convert).c_str()), 0) << make;
  return out;
}

}  // namespace orvim::speechtest
