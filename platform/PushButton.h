#pragma once
// A push button that shows the keyboard focus inside its face: the rounded
// region the button is cut to would clip the style's own focus outline. The
// frame shows only once the keyboard has moved the focus in the window.

#include <QPushButton>

namespace orvim {

class PushButton : public QPushButton {
  Q_OBJECT

public:
  PushButton(const QString& text, QWidget* parent) : QPushButton(text, parent) {}

protected:
  void paintEvent(QPaintEvent* event) override;
};

}  // namespace orvim
