#pragma once
// One training window per takes folder: the first program started for a
// folder holds a lock beside it in the temporary folder and listens on a
// local socket; a program started later for the same folder asks the first to
// bring its window forward and ends, so two windows never write one folder's
// takes. It knows nothing of the window it brings forward.

#include <QLocalServer>
#include <QLockFile>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>

namespace orvim {

class SingleInstance : public QObject {
  Q_OBJECT

public:
  // key: the folder the instances share (the takes folder).
  explicit SingleInstance(const QString& key, QObject* parent = nullptr);
  ~SingleInstance() override;

  // True when this program is the first for the folder: it holds the lock
  // and, from now on, runs bringForward whenever another one starts.
  // False when another is running and has been asked to come forward.
  bool becomeTheOne(std::function<void()> bringForward);

private:
  QString m_serverName;
  std::unique_ptr<QLockFile> m_lock;
  QLocalServer m_server;
  std::function<void()> m_bringForward;
};

}  // namespace orvim
