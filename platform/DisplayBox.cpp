#include "platform/DisplayBox.h"

#include <QPainter>

namespace orvim {

DisplayBox::DisplayBox(const QString& text, const QFont& font, Qt::Alignment alignment, Border border,
                       const QColor& background, QWidget* parent)
    : QLineEdit(text, parent), m_border(border) {
  setReadOnly(true);
  setFont(font);
  setAlignment(alignment | Qt::AlignVCenter);
  // Palette colours rather than a style sheet: style sheets cost start-up time.
  setFrame(false);
  QPalette p = palette();
  p.setColor(QPalette::Base, background);
  p.setColor(QPalette::Text, Qt::black);
  setPalette(p);
  setAutoFillBackground(true);
  setContextMenuPolicy(Qt::DefaultContextMenu);
}

void DisplayBox::paintEvent(QPaintEvent* event) {
  QLineEdit::paintEvent(event);
  switch (m_border) {
    case Border::Single: {
      QPainter painter(this);
      painter.setPen(QColor(64, 64, 64));
      painter.drawRect(rect().adjusted(0, 0, -1, -1));
      break;
    }
    case Border::None: break;
  }
}

}  // namespace orvim
