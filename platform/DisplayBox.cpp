#include "platform/DisplayBox.h"

namespace orvim {

DisplayBox::DisplayBox(const QString& text, const QFont& font, Qt::Alignment alignment, Border border,
                       const QColor& background, QWidget* parent)
    : QLineEdit(text, parent) {
  setReadOnly(true);
  setFont(font);
  setAlignment(alignment | Qt::AlignVCenter);
  const QString borderRule = [border] {
    switch (border) {
      case Border::Single: return QStringLiteral("border: 1px solid #404040;");
      case Border::None: return QStringLiteral("border: none;");
    }
    return QString();
  }();
  setStyleSheet(QStringLiteral("QLineEdit { %1 background-color: %2; color: black; padding: 0px; }")
                    .arg(borderRule, background.name()));
  setContextMenuPolicy(Qt::DefaultContextMenu);
}

}  // namespace orvim
