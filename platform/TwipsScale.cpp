#include "platform/TwipsScale.h"

#include "core/Numeric.h"

#include <QGuiApplication>
#include <QScreen>

#include <cstdlib>

namespace orvim {

TwipsScale TwipsScale::fromScreen() {
  if (const char* forced = std::getenv("ORVIM_TWIPS_PER_PIXEL")) {
    const double v = std::atof(forced);
    if (v >= 1.0 && v <= 100.0) return TwipsScale(v, v);
  }
  const QScreen* screen = QGuiApplication::primaryScreen();
  if (screen == nullptr) return {};
  const double dpiX = screen->logicalDotsPerInchX();
  const double dpiY = screen->logicalDotsPerInchY();
  if (dpiX <= 0 || dpiY <= 0) return {};
  return TwipsScale(1440.0 / dpiX, 1440.0 / dpiY);
}

int TwipsScale::toPixelsX(double twips) const { return static_cast<int>(roundHalfEven(twips / m_x)); }
int TwipsScale::toPixelsY(double twips) const { return static_cast<int>(roundHalfEven(twips / m_y)); }

}  // namespace orvim
