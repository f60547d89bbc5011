#include "training/TrainingWindowMain.h"

#include <QApplication>
#include <QMessageBox>

#include <memory>

#include "core/OrvimError.h"
#include "training/window/TrainingWindow.h"

namespace orvim {

int runTrainingWindow(int argc, char** argv) {
  QApplication app(argc, argv);
  QApplication::setApplicationName(QStringLiteral("orvim-voice-training"));
  QApplication::setDesktopFileName(QStringLiteral("orvim-voice-training"));
  std::unique_ptr<TrainingWindow> window;
  try {
    window = std::make_unique<TrainingWindow>();
  } catch (const OrvimError& error) {
    QMessageBox::critical(nullptr, QStringLiteral("Orvim Voice Training"),
                          QStringLiteral("The takes folder cannot be read: %1")
                              .arg(QString::fromStdString(error.messageText())));
    return 1;
  }
  window->show();
  return QApplication::exec();
}

}  // namespace orvim
