#include "platform/DisplayBox.h"

#include "platform/AccessibleRoles.h"
#include "platform/FocusRing.h"
#include "platform/FontFit.h"

#include <QPainter>
#include <QStyle>
#include <QStyleOptionFrame>

namespace orvim {

namespace {
// The blank QLineEdit keeps on each side of its text area, and the one pixel
// it adds to the text's width when it decides whether the text fits.
constexpr int kLineEditSideMargin = 2;
constexpr int kLineEditExtraWidth = 1;
}  // namespace

DisplayBox::DisplayBox(const QString& text, const QFont& font, Qt::Alignment alignment, Border border,
                       const QColor& background, QWidget* parent)
    : QLineEdit(text, parent), m_border(border), m_layoutFont(font) {
  setReadOnly(true);
  makeAccessibleReadOnlyText(this, QAccessible::EditableText);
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
  // A 48th of an inch (30 twips) on both sides, beyond the line edit's own
  // blank, so that digits never run into the border or the rounded corners;
  // no more, as the operand boxes are narrow for the longest numbers.
  const int margin = qRound(logicalDpiX() / 48.0);
  setTextMargins(margin, 0, margin, 0);
  connect(this, &QLineEdit::textChanged, this, &DisplayBox::fitText);
}

void DisplayBox::setDisplayText(const QString& text) {
  if (text != this->text()) setText(text);
}

int DisplayBox::roomForText() const {
  QStyleOptionFrame option;
  initStyleOption(&option);
  const QRect contents = style()->subElementRect(QStyle::SE_LineEditContents, &option, this) - textMargins();
  return contents.width() - 2 * kLineEditSideMargin - kLineEditExtraWidth;
}

void DisplayBox::fitText() {
  const FittedFont fitted = fitFontToWidth(m_layoutFont, text(), roomForText(), this);
  if (fitted.font != font()) setFont(fitted.font);
  // Too wide even at the floor size: the beginning of the number, with its
  // sign and leading digits, is the part worth seeing.
  if (!fitted.fits) setCursorPosition(0);
}

void DisplayBox::resizeEvent(QResizeEvent* event) {
  QLineEdit::resizeEvent(event);
  fitText();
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
  if (hasFocus() && window()->testAttribute(Qt::WA_KeyboardFocusChange)) {
    QPainter painter(this);
    // Inside the rounded corners the window region cuts.
    paintFocusRing(painter, QRectF(rect()).adjusted(2, 2, -2, -2), height() / 4.0);
  }
}

}  // namespace orvim
