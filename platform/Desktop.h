#pragma once
// What the program needs of the application and the desktop beyond windows:
// processing pending events, its own directory, the locale's date-and-time
// text and the look-alike fonts of the window's font names.

#include <QFont>
#include <QString>

class QDateTime;
class QWidget;

namespace orvim {

// Handles every queued window event, then returns.
void processPendingEvents();

// The folder the executable lives in.
QString programDirectory();

// The locale's general date-and-time form: the short date, a blank, the long
// time (without a time-zone name), e.g. "12/22/26 3:30:17 PM".
QString generalDateTimeText(const QDateTime& when);
QString generalDateTimeText();

// Maps the font names the windows ask for ("MS Sans Serif", "Comic Sans MS",
// "Arial") to metric-compatible or look-alike fonts that Debian ships.
void installFontSubstitutes();

// A benchmarking aid: the process prints its resident memory ("rss_kb=N")
// and ends as soon as the window has painted for the first time, so start-up can
// be timed from outside.
void exitAfterFirstPaint(QWidget& window);

// A font of the given family and size in points.
QFont makeFont(const QString& family, double pointSize, bool bold);

}  // namespace orvim
