#pragma once
// A label with a transparent background, so the window's skin shows through.
// By default it sizes itself to its text whenever the text changes.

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

signals:
  void clicked();
  void mouseMoved();

protected:
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;

private:
  Sizing m_sizing;
};

}  // namespace orvim
