/*
 * Draws the two-tone focus ring and picks black or white outlines by comparing luminance contrast.
 */
#include "platform/FocusRing.h"

#include <QColor>
#include <QPainter>
#include <QRectF>

#include <algorithm>
#include <cmath>

namespace orvim {

void paintFocusRing(QPainter& painter, const QRectF& rect, double radius) {
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing, radius > 0);
  painter.setBrush(Qt::NoBrush);
  // Half-pixel insets put each one-pixel pen on pixel centres: in a rect 10 wide the outer line
  // runs from 0.5 to 9.5, the inner from 1.5 to 8.5.
  const QRectF outer = rect.adjusted(0.5, 0.5, -0.5, -0.5);
  const QRectF inner = rect.adjusted(1.5, 1.5, -1.5, -1.5);
  painter.setPen(QPen(Qt::white, 1));
  painter.drawRoundedRect(outer, radius, radius);
  painter.setPen(QPen(Qt::black, 1));
  painter.drawRoundedRect(inner, std::max(0.0, radius - 1), std::max(0.0, radius - 1));
  painter.restore();
}

double relativeLuminance(const QColor& color) {
  const auto channel = [](int value) {
    const double c = value / 255.0;
    return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
  };
  return 0.2126 * channel(color.red()) + 0.7152 * channel(color.green()) + 0.0722 * channel(color.blue());
}

double contrastRatio(const QColor& a, const QColor& b) {
  const double la = relativeLuminance(a);
  const double lb = relativeLuminance(b);
  // White against black gives (1 + 0.05) / (0 + 0.05) = 21; dividing the lighter by the darker
  // makes the argument order irrelevant.
  return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

QColor contrastingOutline(const QColor& color) {
  return contrastRatio(color, Qt::black) >= contrastRatio(color, Qt::white) ? QColor(Qt::black) : QColor(Qt::white);
}

}  // namespace orvim
