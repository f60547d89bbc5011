#pragma once
// The insides of a device context and of a pen, shared by Gdi.cpp and
// RasterImage.cpp only; everyone else holds them as the opaque handles of
// core/Gdi.h. A context draws into the one RasterImage that owns it.

#include "core/ColorValue.h"
#include "core/Gdi.h"

#include <cstdint>

namespace orvim {
class RasterImage;
}

namespace orvim::gdi {

struct Pen {
  ColorValue color = 0;      // as given to CreatePen
  std::uint32_t argb = 0xFF000000u;  // the same colour as the image stores it
  int style = PS_SOLID;
  int selections = 0;        // contexts that have this pen selected
  bool alive = false;        // false once deleted (the memory goes back to the pool)
  bool stock = false;
  Pen* nextFree = nullptr;
};

// The black pen every context starts with; shared, never deleted.
Pen* stockPen();

struct DeviceContext {
  explicit DeviceContext(RasterImage& target) : image(target) {}
  ~DeviceContext();
  DeviceContext(const DeviceContext&) = delete;
  DeviceContext& operator=(const DeviceContext&) = delete;

  RasterImage& image;
  Pen* pen = stockPen();
  GdiPoint position;
  DrawingObserver* observer = nullptr;
};

}  // namespace orvim::gdi
