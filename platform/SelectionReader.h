#pragma once
// Reads the text of the clipboard or of the primary selection without ever
// holding up the window: on X it asks the selection's owner over a connection
// of its own, on a thread of its own, and gives up after a time limit (an
// owner that never answers) or past a size limit (megabytes of text, which
// no display holds). The answer comes back as finished() on the thread that
// asked. Where the program owns the selection itself, or the platform is
// not X, Qt's clipboard answers at once and is read directly. It does not
// judge the text.

#include <QClipboard>
#include <QObject>
#include <QString>

#include <chrono>
#include <cstddef>

namespace orvim {

struct SelectionText {
  enum class Kind {
    Text,      // text holds it
    Empty,     // no owner, or no text in it
    TimedOut,  // the owner did not answer in time
    TooLong,   // more than the size limit: text is empty, bytes the size when known
  };
  Kind kind = Kind::Empty;
  QString text;
  std::size_t bytes = 0;
};

class SelectionReader : public QObject {
  Q_OBJECT

public:
  static constexpr std::chrono::milliseconds kTimeLimit{1000};

  // maxBytes: longer texts come back as TooLong, unread.
  explicit SelectionReader(std::size_t maxBytes, QObject* parent = nullptr);

  // Starts reading; false (and nothing started) while a read is still under
  // way, so that presses in a row do not pile up.
  bool read(QClipboard::Mode mode);
  bool reading() const { return m_reading; }

signals:
  void finished(QClipboard::Mode mode, const orvim::SelectionText& result);

private:
  std::size_t m_maxBytes;
  bool m_reading = false;
};

}  // namespace orvim
