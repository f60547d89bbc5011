#include "platform/DragStrip.h"

#include <QMouseEvent>
#include <QWindow>

namespace orvim {

DragStrip::DragStrip(QWidget* parent) : QWidget(parent) {
  setAttribute(Qt::WA_TranslucentBackground);
  setMouseTracking(true);
  setCursor(Qt::SizeAllCursor);
}

void DragStrip::mousePressEvent(QMouseEvent* event) {
  emit pressed();
  QWidget* top = window();
  QWindow* handle = top->windowHandle();
  // The window manager's own move keeps snapping and edge rules; without a
  // window manager (or where it refuses) the strip moves the window itself.
  if (handle != nullptr && handle->startSystemMove()) {
    m_trackingMove = false;
  } else {
    m_trackingMove = true;
    m_grabOffset = event->globalPosition().toPoint() - top->pos();
  }
  event->accept();
}

void DragStrip::mouseMoveEvent(QMouseEvent* event) {
  if (m_trackingMove && event->buttons() != Qt::NoButton) {
    window()->move(event->globalPosition().toPoint() - m_grabOffset);
  }
  emit mouseMoved();
  event->accept();
}

void DragStrip::mouseReleaseEvent(QMouseEvent* event) {
  if (event->buttons() == Qt::NoButton) m_trackingMove = false;
  event->accept();
}

}  // namespace orvim
