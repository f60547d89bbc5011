/*
 * Measures the text at the font's own size and, if it is too wide, at ever smaller half-point
 * sizes until one fits or the floor is passed.
 */
#include "platform/FontFit.h"

#include <QFontMetrics>

#include <algorithm>
#include <cmath>

namespace orvim {

namespace {
int textWidth(const QFont& font, const QString& text, const QPaintDevice* device) {
  return QFontMetrics(font, device).horizontalAdvance(text);
}
}  // namespace

FittedFont fitFontToWidth(const QFont& font, const QString& text, int room, const QPaintDevice* device,
                          double floorPoints) {
  if (textWidth(font, text, device) <= room) return {font, true};
  // Half-point steps from the nearest half point below the font's own size.
  double points = std::floor(font.pointSizeF() * 2.0) / 2.0;
  // A 10 pt font starts at 9.5, while 9.75 pt was already rounded down to 9.5.
  if (points >= font.pointSizeF()) points -= 0.5;
  QFont smaller = font;
  for (; points >= floorPoints; points -= 0.5) {
    smaller.setPointSizeF(points);
    if (textWidth(smaller, text, device) <= room) return {smaller, true};
  }
  // The minimum keeps a font already below the floor from growing.
  smaller.setPointSizeF(std::min(floorPoints, font.pointSizeF()));
  return {smaller, false};
}

}  // namespace orvim
