#pragma once
// Decoration drawn over the window's skin and transparent to the mouse: a
// circle outline, or a one-pixel line across the control's rectangle.

#include <QColor>
#include <QWidget>

namespace orvim {

class Shape : public QWidget {
public:
  enum class Kind { Circle, HorizontalLine };

  Shape(Kind kind, const QColor& color, int penWidth, QWidget* parent);

protected:
  void paintEvent(QPaintEvent* event) override;

private:
  Kind m_kind;
  QColor m_color;
  int m_penWidth;
};

}  // namespace orvim
