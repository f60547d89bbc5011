// The baseline of the start-up benchmark: the smallest Qt Widgets program with
// a borderless window of the calculator's size, shown centred.

#include "platform/Desktop.h"

#include <QApplication>
#include <QWidget>

#include <cstdlib>

int main(int argc, char* argv[]) {
  QApplication app(argc, argv);
  QWidget window;
  window.setWindowFlags(Qt::Window | Qt::FramelessWindowHint);
  window.setWindowTitle(QStringLiteral("Baseline"));
  window.setFixedSize(360, 459);
  if (std::getenv("ORVIM_EXIT_WHEN_SHOWN") != nullptr) orvim::exitAfterFirstPaint(window);
  window.show();
  return QApplication::exec();
}
