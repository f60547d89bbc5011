#include "platform/QtMessageBox.h"

#include <QMessageBox>

namespace orvim {

MsgResult QtMessageBox::show(const std::string& text, MsgButtons buttons, MsgIcon icon, const std::string& caption) {
  QMessageBox box;
  box.setWindowTitle(QString::fromStdString(caption));
  box.setText(QString::fromStdString(text));
  switch (icon) {
    case MsgIcon::None: box.setIcon(QMessageBox::NoIcon); break;
    case MsgIcon::Critical: box.setIcon(QMessageBox::Critical); break;
    case MsgIcon::Exclamation: box.setIcon(QMessageBox::Warning); break;
  }
  switch (buttons) {
    case MsgButtons::Ok:
      box.setStandardButtons(QMessageBox::Ok);
      box.setDefaultButton(QMessageBox::Ok);
      box.exec();
      return MsgResult::Ok;
    case MsgButtons::YesNo:
      box.setStandardButtons(QMessageBox::Yes | QMessageBox::No);
      box.setDefaultButton(QMessageBox::Yes);
      return box.exec() == QMessageBox::Yes ? MsgResult::Yes : MsgResult::No;
  }
  return MsgResult::Ok;
}

}  // namespace orvim
