#pragma once
// A window's retained image: a plain block of 32-bit pixels in the layout
// QImage::Format_RGB32 uses (0xFFRRGGBB, rows top to bottom, no padding), so the
// Qt side can show it without copying. Drawing goes through its device context
// (core/Gdi.h), which clips every pixel to the image.

#include <cstdint>
#include <memory>
#include <vector>

namespace orvim::gdi {
struct DeviceContext;
}

namespace orvim {

class RasterImage {
public:
  RasterImage();
  RasterImage(int width, int height);
  ~RasterImage();
  RasterImage(const RasterImage&) = delete;
  RasterImage& operator=(const RasterImage&) = delete;

  // Changes the size; the content is cleared to the fill colour. A size below
  // zero counts as zero.
  void resize(int width, int height, std::uint32_t fill = 0xFF000000u);

  int width() const { return m_width; }
  int height() const { return m_height; }
  std::uint32_t* bits() { return m_pixels.data(); }
  const std::uint32_t* bits() const { return m_pixels.data(); }
  std::uint32_t pixel(int x, int y) const { return m_pixels[static_cast<std::size_t>(y) * m_width + x]; }
  void fill(std::uint32_t argb);

  // The device context bound to this image: its current pen and position
  // live as long as the image.
  gdi::DeviceContext* dc() { return m_dc.get(); }

private:
  int m_width = 0;
  int m_height = 0;
  std::vector<std::uint32_t> m_pixels;
  std::unique_ptr<gdi::DeviceContext> m_dc;
};

}  // namespace orvim
