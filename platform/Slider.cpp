/*
 * Paints the focus ring over the finished slider, and only once the keyboard has moved focus in
 * its window.
 */
#include "platform/Slider.h"

#include "platform/FocusRing.h"

#include <QPainter>

namespace orvim {

void Slider::paintEvent(QPaintEvent* event) {
  QSlider::paintEvent(event);
  if (!hasFocus() || !window()->testAttribute(Qt::WA_KeyboardFocusChange)) return;
  QPainter painter(this);
  paintFocusRing(painter, QRectF(rect()), 3);
}

}  // namespace orvim
