#pragma once
// Plays a take to the user's default output device through the sound
// server's simple API, on a thread of its own. A missing sound server or
// client library is reported as a message, never a crash.

#include <QObject>
#include <QString>

#include <atomic>
#include <cstdint>
#include <thread>
#include <vector>

namespace orvim {

class TakePlayer : public QObject {
  Q_OBJECT

public:
  explicit TakePlayer(QObject* parent = nullptr);
  ~TakePlayer() override;
  TakePlayer(const TakePlayer&) = delete;
  TakePlayer& operator=(const TakePlayer&) = delete;

  // Plays 16 kHz mono samples; a playback under way is stopped first.
  void play(std::vector<std::int16_t> samples);
  void stop();
  bool playing() const { return m_playing; }

signals:
  void finished();
  void failed(const QString& message);

private:
  void join();

  std::thread m_worker;
  std::atomic<bool> m_stopRequested{false};
  bool m_playing = false;
};

}  // namespace orvim
