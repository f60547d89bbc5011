#include "platform/Shape.h"

#include <QPainter>

namespace orvim {

Shape::Shape(Kind kind, const QColor& color, int penWidth, QWidget* parent)
    : QWidget(parent), m_kind(kind), m_color(color), m_penWidth(penWidth) {
  setAttribute(Qt::WA_TranslucentBackground);
  setAttribute(Qt::WA_TransparentForMouseEvents);
}

void Shape::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  QPen pen(m_color);
  pen.setWidth(m_penWidth);
  painter.setPen(pen);
  switch (m_kind) {
    case Kind::Circle: {
      painter.setRenderHint(QPainter::Antialiasing);
      if (m_focusOf != nullptr && m_focusOf->hasFocus() &&
          m_focusOf->window()->testAttribute(Qt::WA_KeyboardFocusChange)) {
        // White outside, black inside, each as wide as the ring itself.
        painter.setPen(QPen(Qt::white, m_penWidth));
        const double outer = m_penWidth / 2.0;
        painter.drawEllipse(QRectF(rect()).adjusted(outer, outer, -outer, -outer));
        painter.setPen(QPen(Qt::black, m_penWidth));
        const double inner = outer + m_penWidth;
        painter.drawEllipse(QRectF(rect()).adjusted(inner, inner, -inner, -inner));
        break;
      }
      const double inset = m_penWidth / 2.0;
      painter.drawEllipse(QRectF(rect()).adjusted(inset, inset, -inset, -inset));
      break;
    }
    case Kind::HorizontalLine: painter.drawLine(0, 0, width(), 0); break;
  }
}

}  // namespace orvim
