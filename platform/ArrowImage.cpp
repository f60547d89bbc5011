/*
 * Draws one triangle and turns a left-button release or a key press into the clicked signal. The
 * keyboard goes through press while the mouse emits clicked directly, so the owner sees no
 * difference. Direction and colour are set at construction, and painting combines them with the
 * widget's current size and focus.
 */
#include "platform/ArrowImage.h"

#include "platform/FocusRing.h"
#include "platform/PressableAccessible.h"

#include <QKeyEvent>

#include <QMouseEvent>
#include <QPainter>
#include <QPolygonF>

namespace orvim {

ArrowImage::ArrowImage(Direction direction, const QColor& color, QWidget* parent)
    : QWidget(parent), m_direction(direction), m_color(color) {
  setAttribute(Qt::WA_TranslucentBackground);
  setMouseTracking(true);
  setCursor(Qt::PointingHandCursor);
  makeAccessiblePressable(this);
}

void ArrowImage::paintEvent(QPaintEvent*) {
  const double w = width();
  const double h = height();
  QPolygonF triangle;
  // For Up in a 10 by 6 widget the corners are (0, 6), (10, 6) and (5, 0).
  switch (m_direction) {
    case Direction::Up: triangle << QPointF(0, h) << QPointF(w, h) << QPointF(w / 2, 0); break;
    case Direction::Down: triangle << QPointF(0, 0) << QPointF(w, 0) << QPointF(w / 2, h); break;
    case Direction::Left: triangle << QPointF(w, 0) << QPointF(w, h) << QPointF(0, h / 2); break;
    case Direction::Right: triangle << QPointF(0, 0) << QPointF(0, h) << QPointF(w, h / 2); break;
  }
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(Qt::NoPen);
  painter.setBrush(m_color);
  painter.drawPolygon(triangle);
  if (hasFocus() && window()->testAttribute(Qt::WA_KeyboardFocusChange)) paintFocusRing(painter, QRectF(rect()));
}

void ArrowImage::keyPressEvent(QKeyEvent* event) {
  // A held key presses once: its repeats go on to the base class.
  if (!event->isAutoRepeat() && event->modifiers() == Qt::NoModifier &&
      (event->key() == Qt::Key_Space || event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)) {
    press();
    event->accept();
    return;
  }
  QWidget::keyPressEvent(event);
}

void ArrowImage::mouseReleaseEvent(QMouseEvent* event) {
  // Releasing outside the widget cancels the click; inside, the transparent corners count too.
  if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) emit clicked();
}

void ArrowImage::mouseMoveEvent(QMouseEvent* event) {
  emit mouseMoved();
  event->accept();
}

}  // namespace orvim
