#include "platform/Label.h"

#include "platform/AccessibleRoles.h"
#include "platform/FocusRing.h"
#include "platform/PressableAccessible.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QStyle>

namespace orvim {

Label::Label(const QString& text, const QFont& font, QWidget* parent, Sizing sizing)
    : QLabel(text, parent), m_sizing(sizing) {
  setFont(font);
  setAttribute(Qt::WA_TranslucentBackground);
  setAutoFillBackground(false);
  setMouseTracking(true);
  // Must follow setFont, as the size is worked out from the font.
  if (m_sizing == Sizing::ToText) adjustSize();
}

void Label::setCaption(const QString& text) {
  const QString before = this->text();
  setText(text);
  if (m_sizing == Sizing::ToText) adjustSize();
  if (before == text) return;
  notifyTextChanged(this, before);
  emit captionChanged(text);
}

void Label::setOutlined(bool outlined) {
  m_outlined = outlined;
  update();
}

void Label::setTextColor(const QColor& color) {
  QPalette p = palette();
  p.setColor(QPalette::WindowText, color);
  setPalette(p);
}

QColor Label::textColor() const { return palette().color(QPalette::WindowText); }

void Label::makePressable(const QString& accessibleName) {
  m_pressable = true;
  makeAccessiblePressable(this);
  if (!accessibleName.isEmpty()) setAccessibleName(accessibleName);
  // Tab reaches it; a click presses it without taking the focus.
  setFocusPolicy(Qt::TabFocus);
}

void Label::mouseReleaseEvent(QMouseEvent* event) {
  // Letting go after dragging off the label is no click.
  if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) emit clicked();
  QLabel::mouseReleaseEvent(event);
}

void Label::mouseMoveEvent(QMouseEvent* event) {
  emit mouseMoved();
  // Accepting the move keeps it from going on to the parent, which could otherwise take it for a
  // move over its own surface.
  event->accept();
}

void Label::keyPressEvent(QKeyEvent* event) {
  // Auto-repeats are left out so that a held key presses only once.
  if (m_pressable && !event->isAutoRepeat() && event->modifiers() == Qt::NoModifier &&
      (event->key() == Qt::Key_Space || event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)) {
    press();
    event->accept();
    return;
  }
  QLabel::keyPressEvent(event);
}

void Label::paintEvent(QPaintEvent* event) {
  if (m_outlined) {
    QPainter painter(this);
    const QRect area = contentsRect();
    const int flags = QStyle::visualAlignment(layoutDirection(), alignment()).toInt() |
                      (wordWrap() ? Qt::TextWordWrap : 0);
    painter.setPen(contrastingOutline(textColor()));
    for (int dx = -1; dx <= 1; ++dx) {
      for (int dy = -1; dy <= 1; ++dy) {
        if (dx != 0 || dy != 0) painter.drawText(area.translated(dx, dy), flags, text());
      }
    }
    painter.setPen(textColor());
    painter.drawText(area, flags, text());
  } else {
    QLabel::paintEvent(event);
  }
  // The focus ring shows only once the keyboard has moved the focus, as on
  // the push buttons.
  if (m_focusIndicator != nullptr) return;
  if (!m_pressable || !hasFocus() || !window()->testAttribute(Qt::WA_KeyboardFocusChange)) return;
  QPainter painter(this);
  paintFocusRing(painter, QRectF(rect()));
}

void Label::focusInEvent(QFocusEvent* event) {
  QLabel::focusInEvent(event);
  if (m_focusIndicator != nullptr) m_focusIndicator->update();
}

void Label::focusOutEvent(QFocusEvent* event) {
  QLabel::focusOutEvent(event);
  if (m_focusIndicator != nullptr) m_focusIndicator->update();
}

}  // namespace orvim
