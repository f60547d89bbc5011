#pragma once
// Twips per pixel of the screen, and the conversions between the twips in which
// window geometry is given and the pixels the window system places things at.
// 1440 twips make an inch; at 96 logical dots per inch a pixel is 15 twips.

#include <optional>

namespace orvim {

class TwipsScale {
public:
  TwipsScale() = default;
  TwipsScale(double twipsPerPixelX, double twipsPerPixelY) : m_x(twipsPerPixelX), m_y(twipsPerPixelY) {}

  // From the primary screen's logical DPI, or twipsPerPixel when given (a
  // testing aid to check the layout at other scales, e.g. 12).
  static TwipsScale fromScreen(std::optional<double> twipsPerPixel = std::nullopt);

  double twipsPerPixelX() const { return m_x; }
  double twipsPerPixelY() const { return m_y; }

  // Twips to whole pixels, nearest with ties to even (573.75 -> 574).
  int toPixelsX(double twips) const;
  int toPixelsY(double twips) const;
  double toTwipsX(double pixels) const { return pixels * m_x; }
  double toTwipsY(double pixels) const { return pixels * m_y; }

private:
  double m_x = 15.0;
  double m_y = 15.0;
};

}  // namespace orvim
