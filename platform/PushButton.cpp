/*
 * Draws a focus frame over the finished button and stops mouse moves from going on to the parent.
 */
#include "platform/PushButton.h"

#include <QMouseEvent>
#include <QPainter>

namespace orvim {

void PushButton::paintEvent(QPaintEvent* event) {
  QPushButton::paintEvent(event);
  if (!hasFocus() || !window()->testAttribute(Qt::WA_KeyboardFocusChange)) return;
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  QPen pen(palette().color(QPalette::Highlight), 2);
  painter.setPen(pen);
  painter.setBrush(Qt::NoBrush);
  painter.drawRoundedRect(QRectF(rect()).adjusted(4, 4, -4, -4), 6, 6);
}

void PushButton::mouseMoveEvent(QMouseEvent* event) {
  QPushButton::mouseMoveEvent(event);
  // Must follow the base call, which may have marked the event as ignored.
  event->accept();
}

}  // namespace orvim
