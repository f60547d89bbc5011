#pragma once
// The skin palette: four colour stops, each a red, green and blue component
// held as signed 16-bit integers in three parallel arrays indexed by stop.
// Shared by the main window and the four trays; the main window's settings
// code loads and saves it, the trays edit it, the skin painter reads it.
// Beside it, the band edges at which every window's skin changes stop.

#include "core/ColorValue.h"

#include <array>
#include <cstdint>

namespace orvim {

struct SkinPalette {
  static constexpr int kStops = 4;

  std::array<std::int16_t, kStops> SkinRed{};
  std::array<std::int16_t, kStops> SkinGreen{};
  std::array<std::int16_t, kStops> SkinBlue{};

  // 150, 5, 50 and 200 for stops 0 to 3, in all three arrays: a lit grey cylinder.
  void setDefaults() {
    SkinRed = SkinGreen = SkinBlue = {150, 5, 50, 200};
  }

  // red + 256 x green + 65536 x blue. Components outside 0-255 (possible only
  // from a hand-edited settings file) are clamped into the channel so that
  // they cannot spill into a neighbouring channel or the system-colour bit.
  ColorValue stopColor(int stop) const {
    return rgbColor(channel(SkinRed[stop]), channel(SkinGreen[stop]), channel(SkinBlue[stop]));
  }

  // A stored component as a colour channel: clamped into 0-255. Every use of
  // a component as a colour goes through here.
  static int channel(std::int16_t v) { return v < 0 ? 0 : (v > 255 ? 255 : v); }
};

// The right edges of a window's three skin bands, as MetalCylander takes them:
// half, five sixths (a third plus a half) and the full width of a window
// widthTwips wide, in twips ("5400" gives 2700, 4500, 5400). The width is
// rounded to 32 bits first, the halves and thirds are truncating integer
// divisions; an edge beyond 16 bits raises the overflow error as OrvimError.
void skinBandEdges(double widthTwips, std::int16_t& mid1, std::int16_t& mid2, std::int16_t& mid3);

class clsGradient;
class DrawingSurface;

// Paints a window's skin, the main window's and each tray's alike: its whole
// client area, three bands through the palette's four stops (MetalCylander)
// at the band edges of its width in twips. Raises OrvimError as those do.
void paintSkin(clsGradient& gradient, const SkinPalette& palette, double widthTwips, DrawingSurface* window);

}  // namespace orvim
