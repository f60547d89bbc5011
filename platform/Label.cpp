#include "platform/Label.h"

#include <QMouseEvent>

namespace orvim {

Label::Label(const QString& text, const QFont& font, QWidget* parent, Sizing sizing)
    : QLabel(text, parent), m_sizing(sizing) {
  setFont(font);
  setAttribute(Qt::WA_TranslucentBackground);
  setAutoFillBackground(false);
  setMouseTracking(true);
  setAccessibleName(text);
  if (m_sizing == Sizing::ToText) adjustSize();
}

void Label::setCaption(const QString& text) {
  setText(text);
  if (m_sizing == Sizing::ToText) adjustSize();
}

void Label::setTextColor(const QColor& color) {
  QPalette p = palette();
  p.setColor(QPalette::WindowText, color);
  setPalette(p);
}

QColor Label::textColor() const { return palette().color(QPalette::WindowText); }

void Label::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) emit clicked();
  QLabel::mouseReleaseEvent(event);
}

void Label::mouseMoveEvent(QMouseEvent* event) {
  emit mouseMoved();
  event->accept();
}

}  // namespace orvim
