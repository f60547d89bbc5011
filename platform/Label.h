#pragma once
// A label with a transparent background, so the window's skin shows through.
// By default it sizes itself to its text whenever the text changes. A label
// made pressable acts as a button: Tab reaches it, Space presses it, and
// assistive technology sees a button with a press action.

#include <QLabel>

namespace orvim {

class Label : public QLabel {
  Q_OBJECT

public:
  enum class Sizing { ToText, Fixed };

  Label(const QString& text, const QFont& font, QWidget* parent, Sizing sizing = Sizing::ToText);

  void setCaption(const QString& text);
  QString caption() const { return text(); }
  void setTextColor(const QColor& color);
  QColor textColor() const;
  // Draws the text with a one-pixel outline in black or white, whichever
  // stands out more from the text colour, so that it stays readable over any
  // skin while keeping its own colour and place.
  void setOutlined(bool outlined);

  // Makes the label a button reached by Tab. An empty name lets assistive
  // technology call it by its text.
  void makePressable(const QString& accessibleName);
  bool isPressable() const { return m_pressable; }
  // Another control shows this label's focus (the ring around a letter)
  // instead of a ring inside the label; it is repainted as the focus moves.
  void setFocusIndicator(QWidget* indicator) { m_focusIndicator = indicator; }

public slots:
  // What a click does: emits clicked.
  void press() { emit clicked(); }

signals:
  void clicked();
  // setCaption changed the text.
  void captionChanged(const QString& text);
  void mouseMoved();

protected:
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  void focusInEvent(QFocusEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;

private:
  Sizing m_sizing;
  bool m_pressable = false;
  bool m_outlined = false;
  QWidget* m_focusIndicator = nullptr;
};

}  // namespace orvim
