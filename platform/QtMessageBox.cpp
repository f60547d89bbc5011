#include "platform/QtMessageBox.h"

#include <QApplication>
#include <QMessageBox>

namespace orvim {

namespace {

// The window the box belongs to: the active window of the program, else its
// first visible one. A box with an owner is transient for it, so window
// managers keep it above the owner and centre it there.
QWidget* ownerWindow() {
  if (QWidget* active = QApplication::activeWindow()) return active->window();
  const QWidgetList windows = QApplication::topLevelWidgets();
  for (QWidget* window : windows) {
    if (window->isVisible() && window->isWindow() && !window->inherits("QMessageBox")) return window;
  }
  return nullptr;
}

}  // namespace

MsgResult QtMessageBox::show(const std::string& text, MsgButtons buttons, MsgIcon icon, const std::string& caption) {
  QMessageBox box(ownerWindow());
  // Modal for the whole program and above every window of it, also where no
  // window manager keeps the stacking order (raiseOpenBoxes does that then).
  box.setWindowModality(Qt::ApplicationModal);
  box.setWindowFlag(Qt::WindowStaysOnTopHint, true);
  box.setWindowTitle(QString::fromStdString(caption));
  // The texts are shown as written: "<P>" in a text is three characters.
  box.setTextFormat(Qt::PlainText);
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

void raiseOpenBoxes() {
  const QWidgetList windows = QApplication::topLevelWidgets();
  for (QWidget* window : windows) {
    if (window->isVisible() && window->isModal()) window->raise();
  }
}

}  // namespace orvim
