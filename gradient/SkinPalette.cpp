#include "gradient/SkinPalette.h"

#include "core/Numeric.h"

namespace orvim {

void skinBandEdges(double widthTwips, std::int16_t& mid1, std::int16_t& mid2, std::int16_t& mid3) {
  // w / 3 + w / 2 stays within 32 bits for every 32-bit w; only the 16-bit
  // conversions can overflow.
  const std::int32_t w = toInt32(widthTwips);
  mid1 = toInt16(w / 2);
  mid2 = toInt16(w / 3 + w / 2);
  mid3 = toInt16(w);
}

}  // namespace orvim
