/*
 * Takes the scale from the caller or the screen, then divides by it to get pixels.
 */
#include "platform/TwipsScale.h"

#include "core/Numeric.h"

#include <QGuiApplication>
#include <QScreen>

namespace orvim {

TwipsScale TwipsScale::fromScreen(std::optional<double> twipsPerPixel) {
  if (twipsPerPixel) return TwipsScale(*twipsPerPixel, *twipsPerPixel);
  const QScreen* screen = QGuiApplication::primaryScreen();
  // With no screen, or no usable DPI below, the default of 15 stands.
  if (screen == nullptr) return {};
  const double dpiX = screen->logicalDotsPerInchX();
  const double dpiY = screen->logicalDotsPerInchY();
  if (dpiX <= 0 || dpiY <= 0) return {};
  // At 120 DPI this gives 1440 / 120 = 12.
  return TwipsScale(1440.0 / dpiX, 1440.0 / dpiY);
}

int TwipsScale::toPixelsX(double twips) const { return static_cast<int>(roundHalfEven(twips / m_x)); }
int TwipsScale::toPixelsY(double twips) const { return static_cast<int>(roundHalfEven(twips / m_y)); }

}  // namespace orvim
