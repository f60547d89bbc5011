#pragma once
// What the skin painter needs of a window or picture box: the retained image
// switch, the unit setting, horizontal unit conversion, the client height and
// the device context of the retained image. Implemented by platform/Form for
// real windows and by plain test surfaces.

#include "core/Gdi.h"

#include <cstdint>

namespace orvim {

enum class SurfaceKind { Form, PictureBox, Other };

// ScaleMode values.
constexpr std::int32_t kScaleTwips = 1;
constexpr std::int32_t kScalePixels = 3;

class DrawingSurface {
public:
  virtual ~DrawingSurface() = default;
  virtual SurfaceKind surfaceKind() const = 0;
  virtual bool autoRedraw() const = 0;
  virtual void setAutoRedraw(bool value) = 0;
  virtual std::int32_t scaleMode() const = 0;
  virtual void setScaleMode(std::int32_t mode) = 0;
  // Converts a horizontal length between kScaleTwips and kScalePixels.
  virtual double scaleX(double value, std::int32_t fromUnit, std::int32_t toUnit) const = 0;
  // The client area's height in the current ScaleMode.
  virtual double scaleHeight() const = 0;
  // The device context that draws into the retained image.
  virtual gdi::HDC hDC() = 0;
};

}  // namespace orvim
