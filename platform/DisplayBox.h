#pragma once
// A read-only text box: only the program writes it; the user can select and
// copy its text but not type into it. Keys it does not use itself (digits,
// operators) go on to the window, which maps them to keypad commands.
//
// To assistive technology the box is read-only text that it can read and
// select in but never write; the keyboard focus shows as a ring inside it.
//
// The box always shows its whole text: a text wider than the box gets a
// smaller font, half a point at a time down to a readable floor; a text too
// wide even then shows its beginning. The text keeps a margin of a 48th of
// an inch from both edges. The fit is redone whenever the text or the box's
// size changes.

#include <QLineEdit>

namespace orvim {

class DisplayBox : public QLineEdit {
  Q_OBJECT

public:
  enum class Border { Single, None };

  DisplayBox(const QString& text, const QFont& font, Qt::Alignment alignment, Border border,
             const QColor& background, QWidget* parent);

  // Shows the text; a text equal to the one shown changes nothing (no
  // event tells assistive technology of a change that is none).
  void setDisplayText(const QString& text);

  // The font the box was made with, which a text that fits is shown in.
  const QFont& layoutFont() const { return m_layoutFont; }
  // The width in pixels the text may take without being cut or scrolled.
  int roomForText() const;

protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

private:
  void fitText();

  Border m_border;
  QFont m_layoutFont;
};

}  // namespace orvim
