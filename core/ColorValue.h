#pragma once
// A colour as the whole program passes it: a signed 32-bit value with red in
// bits 0-7, green in 8-15 and blue in 16-23. A value with the top bit set
// names a system colour by the index in its low 31 bits.

#include <cstdint>

namespace orvim {

using ColorValue = std::int32_t;

constexpr ColorValue rgbColor(int red, int green, int blue) {
  return static_cast<ColorValue>(red + 256 * green + 65536 * blue);
}
constexpr int redOf(ColorValue c) { return c & 0xFF; }
constexpr int greenOf(ColorValue c) { return (c & 0xFF00) / 256; }
constexpr int blueOf(ColorValue c) { return (c & 0xFF0000) / 65536; }

}  // namespace orvim
