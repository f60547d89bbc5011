#pragma once
// Decoration drawn over the window's skin and transparent to the mouse: a
// circle outline, or a one-pixel line across the control's rectangle. A ring
// around a control can show that control's keyboard focus: drawn then in
// white and black instead of its own colour, so that it stands out from any
// skin.

#include <QColor>
#include <QWidget>

namespace orvim {

class Shape : public QWidget {
public:
  enum class Kind { Circle, HorizontalLine };

  Shape(Kind kind, const QColor& color, int penWidth, QWidget* parent);

  // The control whose keyboard focus the shape shows (none by default).
  void showFocusOf(QWidget* control) { m_focusOf = control; }

protected:
  void paintEvent(QPaintEvent* event) override;

private:
  Kind m_kind;
  QColor m_color;
  int m_penWidth;
  QWidget* m_focusOf = nullptr;
};

}  // namespace orvim
