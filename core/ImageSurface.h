#pragma once
// A drawing surface over a retained image it owns, of a given size in pixels:
// the AutoRedraw switch, the unit setting (twips or pixels, twips at first as
// for a new window), unit conversion by a fixed number of twips per pixel, and
// the device context of its image. It shows nothing itself: a window class
// embeds one and puts image() on the screen; tests and benchmarks use it bare.
// Drawing always lands in the image; AutoRedraw is only remembered.

#include "core/DrawingSurface.h"
#include "core/RasterImage.h"

#include <cstdint>

namespace orvim {

class ImageSurface : public DrawingSurface {
public:
  ImageSurface(int widthPx, int heightPx, double twipsPerPixel = 15.0,
               SurfaceKind kind = SurfaceKind::Form);

  RasterImage& image() { return m_image; }
  const RasterImage& image() const { return m_image; }
  // New size in pixels; the image is cleared to `fill` (0xFFRRGGBB).
  void resize(int widthPx, int heightPx, std::uint32_t fill = 0xFF000000u);
  double twipsPerPixel() const { return m_twipsPerPixel; }

  SurfaceKind surfaceKind() const override { return m_kind; }
  bool autoRedraw() const override { return m_autoRedraw; }
  void setAutoRedraw(bool value) override { m_autoRedraw = value; }
  std::int32_t scaleMode() const override { return m_scaleMode; }
  // kScaleTwips or kScalePixels; any other unit raises OrvimError(InvalidCall).
  void setScaleMode(std::int32_t mode) override;
  // Twips and pixels only; any other unit raises OrvimError(InvalidCall).
  double scaleX(double value, std::int32_t fromUnit, std::int32_t toUnit) const override;
  double scaleHeight() const override;
  gdi::HDC hDC() override { return m_image.dc(); }

private:
  double twipsPerUnit(std::int32_t unit) const;

  RasterImage m_image;
  double m_twipsPerPixel;
  SurfaceKind m_kind;
  bool m_autoRedraw = false;
  std::int32_t m_scaleMode = kScaleTwips;
};

}  // namespace orvim
