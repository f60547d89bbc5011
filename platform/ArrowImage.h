#pragma once
// An arrow picture: a solid triangle on a transparent ground, its base along one
// edge and its point in the middle of the opposite edge. Reports clicks and
// mouse moves over it; assistive technology sees a button with a press action.
// Made focusable, Space or Enter presses it and a ring shows the focus.

#include <QColor>
#include <QWidget>

namespace orvim {

class ArrowImage : public QWidget {
  Q_OBJECT

public:
  enum class Direction { Up, Down, Left, Right };

  ArrowImage(Direction direction, const QColor& color, QWidget* parent);

  Direction direction() const { return m_direction; }
  QColor color() const { return m_color; }

public slots:
  // What a click does: emits clicked.
  void press() { emit clicked(); }

signals:
  void clicked();
  void mouseMoved();

protected:
  void paintEvent(QPaintEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

private:
  Direction m_direction;
  QColor m_color;
};

}  // namespace orvim
