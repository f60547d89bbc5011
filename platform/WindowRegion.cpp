/*
 * Builds the rounded rectangle one pixel row at a time and sets it as a widget's mask.
 */
#include "platform/WindowRegion.h"

#include <QWidget>

#include <algorithm>
#include <cmath>

namespace orvim {


QRegion CreateRoundRectRgn(int left, int top, int right, int bottom, int width, int height) {
  if (right < left) std::swap(left, right);
  if (bottom < top) std::swap(top, bottom);
  const int w = right - left;
  const int h = bottom - top;
  if (w <= 0 || h <= 0) return QRegion();
  // The corner ellipse cannot be larger than the rectangle.
  const double rx = std::min(std::abs(width), w) / 2.0;
  const double ry = std::min(std::abs(height), h) / 2.0;
  QRegion region;
  for (int row = 0; row < h; ++row) {
    // Distance of this row's centre from the nearer corner ellipse centre.
    const double yc = row + 0.5;
    // Stays 0 for rows between the corners, which keep the full width.
    double dy = 0;
    if (yc < ry) dy = ry - yc;
    else if (yc > h - ry) dy = yc - (h - ry);
    int inset = 0;
    if (dy > 0 && ry > 0) {
      const double t = std::min(1.0, dy / ry);
      // With rx = ry = 10, row 0 has dy = 9.5 and t = 0.95, so the inset is 10 - 3.12, rounded to
      // 7.
      inset = static_cast<int>(std::lround(rx - rx * std::sqrt(1.0 - t * t)));
    }
    // A row whose two insets meet is left out.
    if (w - 2 * inset > 0) region += QRect(left + inset, top + row, w - 2 * inset, 1);
  }
  return region;
}

void SetWindowRgn(QWidget* element, const QRegion& region, bool redraw) {
  if (element == nullptr) return;
  element->setMask(region);
  if (redraw) element->update();
}

}  // namespace orvim
