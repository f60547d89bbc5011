#include "training/TrainingWindowMain.h"

#include <QApplication>
#include <QMessageBox>

#include <cstdlib>
#include <memory>
#include <string>

#include "core/OrvimError.h"
#include "training/UserModel.h"
#include "training/window/SingleInstance.h"
#include "training/window/TrainingWindow.h"
#include "voice/VoiceInput.h"

namespace orvim {

int runTrainingWindow(int argc, char** argv) {
  QApplication app(argc, argv);
  QApplication::setApplicationName(QStringLiteral("orvim-voice-training"));
  QApplication::setDesktopFileName(QStringLiteral("orvim-voice-training"));
  // As in the calculator, ORVIM_MIC_WAV names a WAV file (or a folder of
  // them) that stands in for the microphone; it is read here, once.
  TrainingWindowSettings settings;
  const char* wav = std::getenv("ORVIM_MIC_WAV");
  settings.microphone = [path = std::string(wav != nullptr ? wav : "")] { return makeMicrophone(path); };
  std::unique_ptr<TrainingWindow> window;
  // A second start (Ctrl+Shift+V twice, the menu entry again) brings the
  // window already open forward instead of opening another on the same takes.
  SingleInstance single(userTakesDir());
  const bool first = single.becomeTheOne([&window] {
    if (!window) return;
    window->setWindowState(window->windowState() & ~Qt::WindowMinimized);
    window->show();
    window->raise();
    window->activateWindow();
  });
  if (!first) return 0;
  try {
    window = std::make_unique<TrainingWindow>(std::move(settings));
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
