#pragma once
// Records one take from an audio source on a thread of its own: the samples
// from the start until the speaker pauses after speaking, the Stop button,
// the end of the stream or a length limit, whichever comes first. While it
// runs it reports the level of the last 50 ms for a meter. Results and
// failures arrive on the thread that owns the recorder.

#include <QObject>
#include <QString>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "speech/AudioSource.h"

namespace orvim {

// How a recording ended.
enum class RecordingEnd { Pause, StopPressed, StreamEnded, LengthLimit };

struct RecordedTake {
  std::vector<std::int16_t> samples;
  RecordingEnd end = RecordingEnd::StopPressed;
};

// The level of a stretch of audio in dB relative to full scale (-96 for
// digital silence).
struct AudioLevel {
  double rmsDb = -96.0;
  double peakDb = -96.0;
};
AudioLevel measureLevel(const std::int16_t* samples, std::size_t count);

class TakeRecorder : public QObject {
  Q_OBJECT

public:
  using SourceFactory = std::function<std::unique_ptr<AudioSource>()>;

  // The pause after speech that ends a take: long enough for a breath
  // between the words of one phrase.
  static constexpr int kPauseMs = 1200;
  // A take is never longer than this, whatever the microphone hears.
  static constexpr int kLimitSeconds = 20;
  // Audio kept before the speech starts and after it ends, so that the
  // adaptation sees the silence around the words.
  static constexpr int kMarginMs = 400;

  explicit TakeRecorder(SourceFactory makeSource, QObject* parent = nullptr);
  ~TakeRecorder() override;
  TakeRecorder(const TakeRecorder&) = delete;
  TakeRecorder& operator=(const TakeRecorder&) = delete;

  // Opens a new source and starts recording; ignored while recording.
  void start();
  // Ends the recording with what has been heard so far.
  void stop();
  bool recording() const { return m_running; }

signals:
  void levelChanged(double rmsDb, double peakDb);
  void finished(const orvim::RecordedTake& take);
  // The source could not be opened or failed while recording.
  void failed(const QString& message);

private:
  void run();
  void join();

  SourceFactory m_makeSource;
  std::thread m_worker;
  bool m_running = false;
  std::atomic<bool> m_stopRequested{false};
  std::mutex m_sourceMutex;  // guards m_source, which stop() may interrupt
  AudioSource* m_source = nullptr;
};

}  // namespace orvim
