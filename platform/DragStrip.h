#pragma once
// An invisible strip of a window by which the user moves the whole window: a
// press of any mouse button hands the move to the window manager where it
// offers one, and otherwise the strip follows the mouse itself until the
// button is released. Mouse moves over it are reported, pressed or not.

#include <QPoint>
#include <QWidget>

namespace orvim {

class DragStrip : public QWidget {
  Q_OBJECT

public:
  explicit DragStrip(QWidget* parent);

signals:
  void mouseMoved();
  void pressed();

protected:
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

private:
  bool m_trackingMove = false;
  QPoint m_grabOffset;  // mouse position minus the window's position at the press
};

}  // namespace orvim
