#pragma once
// Headless windows at a chosen logical DPI. With ORVIM_TEST_DPI set (e.g.
// 120, a 125% desktop), the offscreen platform gets one screen of that DPI
// and Qt's own scaling is off, as in the program; without it the offscreen
// screen has its usual 96 dpi. Call before the QApplication is made.

#include <QByteArray>
#include <QDir>
#include <QTemporaryFile>
#include <QtGlobal>

namespace orvim::test {

inline void useOffscreenPlatform() {
  const QByteArray dpi = qgetenv("ORVIM_TEST_DPI");
  if (dpi.isEmpty()) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    return;
  }
  // The platform reads its screens from this file while the application is
  // made; it is removed when the process ends.
  static QTemporaryFile config(QDir::tempPath() + QStringLiteral("/orvim-offscreen-XXXXXX.json"));
  config.open();
  config.write("{\"screens\":[{\"name\":\"test\",\"x\":0,\"y\":0,\"width\":1920,\"height\":1200,\"logicalDpi\":" + dpi +
               ",\"logicalBaseDpi\":96,\"dpr\":1}]}");
  config.flush();
  qputenv("QT_QPA_PLATFORM", "offscreen:configfile=" + config.fileName().toLocal8Bit());
  qputenv("QT_ENABLE_HIGHDPI_SCALING", "0");
}

}  // namespace orvim::test
