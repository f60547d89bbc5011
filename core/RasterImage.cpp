/*
 * Holds a block of pixels together with the device context bound to it.
 */
#include "core/RasterImage.h"

#include "core/DeviceContext.h"

#include <algorithm>

namespace orvim {

RasterImage::RasterImage() : m_dc(std::make_unique<gdi::DeviceContext>(*this)) {}

RasterImage::RasterImage(int width, int height) : RasterImage() { resize(width, height); }

// Defined here because unique_ptr needs the complete DeviceContext to delete it.
RasterImage::~RasterImage() = default;

void RasterImage::resize(int width, int height, std::uint32_t fill) {
  m_width = std::max(width, 0);
  m_height = std::max(height, 0);
  // Both factors are widened first, so a large area cannot overflow int.
  m_pixels.assign(static_cast<std::size_t>(m_width) * static_cast<std::size_t>(m_height), fill);
}

void RasterImage::fill(std::uint32_t argb) { std::fill(m_pixels.begin(), m_pixels.end(), argb); }

}  // namespace orvim
