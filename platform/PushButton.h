#pragma once
// A push button that shows the keyboard focus inside its face: the rounded
// region the button is cut to would clip the style's own focus outline. The
// frame shows only once the keyboard has moved the focus in the window.
// Mouse moves that reach the button stay with it, as they do with any other
// control of the window.

#include <QPushButton>

namespace orvim {

class PushButton : public QPushButton {
  Q_OBJECT

public:
  PushButton(const QString& text, QWidget* parent) : QPushButton(text, parent) {}

protected:
  void paintEvent(QPaintEvent* event) override;
  // The button sees moves only while a mouse button pressed on it is held.
  // The push button ignores those of any button but the left one, and those
  // of the left one once the mouse has left it; passed on, they would reach
  // the window's own surface, whose move handler rests the lit arrows, with
  // the mouse over this button or another one.
  void mouseMoveEvent(QMouseEvent* event) override;
};

}  // namespace orvim
