#pragma once
// A horizontal slider that shows the keyboard focus as a ring that stands out
// from any skin behind it (the style's own focus frame is drawn in a colour
// close to the skin's greys).

#include <QSlider>

namespace orvim {

class Slider : public QSlider {
  Q_OBJECT

public:
  explicit Slider(QWidget* parent) : QSlider(Qt::Horizontal, parent) {}

protected:
  void paintEvent(QPaintEvent* event) override;
};

}  // namespace orvim
