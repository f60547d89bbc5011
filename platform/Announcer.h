#pragma once
// Speaks short messages through the screen reader without moving the focus:
// an invisible notification that assistive technology reads each time it
// appears (a status-line notification: the screen reader reads its text
// without calling it a notification). Messages said during one pass of the
// event loop are gathered and said together once that pass is over, urgent
// ones first, so that a polite message (what was heard) follows the urgent one
// (the result) instead of cutting it off. It does not decide what is worth
// saying: the windows do.

#include <QString>
#include <QWidget>

#include <vector>

namespace orvim {

class Announcer : public QWidget {
  Q_OBJECT

public:
  enum class Politeness { Assertive, Polite };

  // Lives inside the status line it belongs to (parent), where it takes no
  // room and paints nothing.
  explicit Announcer(QWidget* parent);

  // Says the message at the end of this pass of the event loop; an empty
  // message is not said. A message said twice in one pass is said once. A
  // message of a named channel (the status line) replaces the one said
  // before on that channel in the same pass: only the latest is news.
  void say(const QString& message, Politeness politeness, const QString& channel = {});
  // The message assistive technology reads now: the last one said.
  QString message() const { return m_message; }

signals:
  // The message was put before assistive technology.
  void announced(const QString& message);

private:
  void flush();

  struct Pending {
    QString message;
    Politeness politeness;
    QString channel;
  };

  QString m_message;
  std::vector<Pending> m_pending;
  bool m_flushPending = false;
};

}  // namespace orvim
