#include "training/window/SingleInstance.h"

#include <QCryptographicHash>
#include <QDir>
#include <QLocalSocket>
#include <QThread>

namespace orvim {

namespace {

constexpr QByteArrayView kForward = "forward\n";

}  // namespace

SingleInstance::SingleInstance(const QString& key, QObject* parent) : QObject(parent) {
  const QByteArray hash = QCryptographicHash::hash(QDir::cleanPath(key).toUtf8(), QCryptographicHash::Sha1).toHex();
  m_serverName = QStringLiteral("orvim-voice-training-") + QString::fromLatin1(hash.left(16));
  m_lock = std::make_unique<QLockFile>(QDir::temp().filePath(m_serverName + QStringLiteral(".lock")));
  // A lock whose holder died is taken over at once (QLockFile checks its pid).
  m_lock->setStaleLockTime(0);
}

SingleInstance::~SingleInstance() = default;

bool SingleInstance::becomeTheOne(std::function<void()> bringForward) {
  // The first of two started together may still be setting up its socket:
  // a later one keeps asking for a few seconds.
  for (int attempt = 0; attempt < 30; ++attempt) {
    if (m_lock->tryLock(0)) {
      m_bringForward = std::move(bringForward);
      // A socket left by a holder that was killed is in the way.
      QLocalServer::removeServer(m_serverName);
      m_server.setSocketOptions(QLocalServer::UserAccessOption);
      connect(&m_server, &QLocalServer::newConnection, this, [this] {
        while (QLocalSocket* socket = m_server.nextPendingConnection()) {
          connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
            if (socket->readAll().contains(kForward.data()) && m_bringForward) m_bringForward();
            socket->disconnectFromServer();
          });
          connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        }
      });
      // Without a socket this window still works; later starts then wait
      // their few seconds and open a window of their own.
      m_server.listen(m_serverName);
      return true;
    }
    QLocalSocket socket;
    socket.connectToServer(m_serverName);
    if (socket.waitForConnected(500)) {
      socket.write(kForward.data(), kForward.size());
      if (socket.waitForBytesWritten(1000)) {
        socket.waitForDisconnected(1000);
        return false;
      }
    }
    QThread::msleep(100);
  }
  return true;
}

}  // namespace orvim
