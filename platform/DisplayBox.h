#pragma once
// A read-only text box: only the program writes it; the user can select and
// copy its text but not type into it. Keys it does not use itself (digits,
// operators) go on to the window, which maps them to keypad commands.

#include <QLineEdit>

namespace orvim {

class DisplayBox : public QLineEdit {
  Q_OBJECT

public:
  enum class Border { Single, None };

  DisplayBox(const QString& text, const QFont& font, Qt::Alignment alignment, Border border,
             const QColor& background, QWidget* parent);

protected:
  void paintEvent(QPaintEvent* event) override;

private:
  Border m_border;
};

}  // namespace orvim
