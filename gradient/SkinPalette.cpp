#include "gradient/SkinPalette.h"

#include "core/Numeric.h"
#include "gradient/clsGradient.h"

namespace orvim {

void skinBandEdges(double widthTwips, std::int16_t& mid1, std::int16_t& mid2, std::int16_t& mid3) {
  // w / 3 + w / 2 stays within 32 bits for every 32-bit w; only the 16-bit
  // conversions can overflow.
  const std::int32_t w = toInt32(widthTwips);
  mid1 = toInt16(w / 2);
  mid2 = toInt16(w / 3 + w / 2);
  mid3 = toInt16(w);
}

void paintSkin(clsGradient& gradient, const SkinPalette& palette, double widthTwips, DrawingSurface* window) {
  std::int16_t mid1 = 0, mid2 = 0, mid3 = 0;
  skinBandEdges(widthTwips, mid1, mid2, mid3);
  gradient.MetalCylander(palette.stopColor(0), palette.stopColor(1), palette.stopColor(2), palette.stopColor(3), mid1,
                         mid2, mid3, window);
}

}  // namespace orvim
