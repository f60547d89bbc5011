/*
 * Converts lengths by going through twips, so scaleX and scaleHeight share one per-unit factor
 * table that also rejects unknown units.
 */
#include "core/ImageSurface.h"

#include "core/OrvimError.h"

namespace orvim {

ImageSurface::ImageSurface(int widthPx, int heightPx, double twipsPerPixel, SurfaceKind kind)
    : m_image(widthPx, heightPx), m_twipsPerPixel(twipsPerPixel), m_kind(kind) {}

void ImageSurface::resize(int widthPx, int heightPx, std::uint32_t fill) {
  m_image.resize(widthPx, heightPx, fill);
}

double ImageSurface::twipsPerUnit(std::int32_t unit) const {
  if (unit == kScaleTwips) return 1.0;
  if (unit == kScalePixels) return m_twipsPerPixel;
  throw OrvimError(ErrorNumber::InvalidCall);
}

// The lookup is made only for its throw: a bad mode leaves the old one in place, so scaleHeight
// can rely on m_scaleMode.
void ImageSurface::setScaleMode(std::int32_t mode) {
  (void)twipsPerUnit(mode);
  m_scaleMode = mode;
}

double ImageSurface::scaleX(double value, std::int32_t fromUnit, std::int32_t toUnit) const {
  // At 15 twips per pixel, 4 pixels become 4 * 15 / 1 = 60 twips; fractions are kept.
  return value * twipsPerUnit(fromUnit) / twipsPerUnit(toUnit);
}

double ImageSurface::scaleHeight() const {
  return scaleX(m_image.height(), kScalePixels, m_scaleMode);
}

}  // namespace orvim
