#include "platform/Desktop.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QEvent>
#include <QLocale>
#include <QObject>
#include <QWidget>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

namespace orvim {

void processPendingEvents() { QCoreApplication::processEvents(QEventLoop::AllEvents); }

QString programDirectory() { return QCoreApplication::applicationDirPath(); }

QString generalDateTimeText(const QDateTime& when) {
  const QLocale locale = QLocale::system();
  // The long time format of many locales ends in a time-zone name; the
  // clock line shows the time alone.
  QString timeFormat = locale.timeFormat(QLocale::LongFormat);
  timeFormat.remove(QLatin1Char('t'));
  timeFormat = timeFormat.trimmed();
  return locale.toString(when.date(), QLocale::ShortFormat) + QLatin1Char(' ') + locale.toString(when.time(), timeFormat);
}

QString generalDateTimeText() { return generalDateTimeText(QDateTime::currentDateTime()); }

namespace {
// The window's font names and the Debian fonts that stand in for them:
// Liberation Sans keeps Arial's metrics, Comic Neue is drawn after Comic Sans.
// MS Sans Serif runs about 12% wider than Arial at the same size, so its
// stand-in is stretched to keep captions as wide as the layout drew them.
struct FontStandIn {
  const char* asked;
  const char* used;
  int stretch;  // percent
};
constexpr FontStandIn kStandIns[] = {
    {"MS Sans Serif", "Liberation Sans", 112},
    {"Arial", "Liberation Sans", 100},
    {"Comic Sans MS", "Comic Neue", 100},
};

const FontStandIn* standInFor(const QString& family) {
  for (const FontStandIn& standIn : kStandIns) {
    if (family == QLatin1String(standIn.asked)) return &standIn;
  }
  return nullptr;
}
}  // namespace

void installFontSubstitutes() {
  // Naming the stand-ins directly spares fontconfig a fallback search for a
  // family it does not have; the substitutes catch any other use of the names.
  for (const FontStandIn& standIn : kStandIns) {
    QFont::insertSubstitutions(QLatin1String(standIn.asked), {QLatin1String(standIn.used), QStringLiteral("DejaVu Sans")});
  }
}

namespace {
long residentKilobytes() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("VmRSS:", 0) == 0) return std::atol(line.c_str() + 6);
  }
  return -1;
}

class FirstPaintExit : public QObject {
public:
  using QObject::QObject;
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::Paint) {
      // Let this paint finish, then leave at the next turn of the loop.
      QMetaObject::invokeMethod(
          this, [] {
            std::printf("rss_kb=%ld\n", residentKilobytes());
            std::fflush(stdout);
            std::_Exit(0);
          },
          Qt::QueuedConnection);
    }
    return false;
  }
};
}  // namespace

void exitAfterFirstPaint(QWidget& window) {
  window.installEventFilter(new FirstPaintExit(&window));
}

QFont makeFont(const QString& family, double pointSize, bool bold) {
  const FontStandIn* standIn = standInFor(family);
  QFont font(standIn != nullptr ? QLatin1String(standIn->used) : family);
  if (standIn != nullptr && standIn->stretch != 100) font.setStretch(standIn->stretch);
  font.setPointSizeF(pointSize);
  font.setBold(bold);
  return font;
}

}  // namespace orvim
