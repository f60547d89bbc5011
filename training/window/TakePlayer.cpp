/*
 * Plays one take at a time on a worker thread that writes the samples to a PulseAudio playback
 * stream in short chunks. The worker emits no signal itself: it queues its outcome to the thread
 * this object lives on, where m_playing is cleared and finished or failed goes out. stop() only
 * raises an atomic flag, which the write loop reads between chunks, while play() and the
 * destructor raise it and then wait for the worker.
 */
#include "training/window/TakePlayer.h"

#include <QMetaObject>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>

#include "speech/AudioSource.h"
#include "speech/PulseSimpleLibrary.h"

namespace orvim {

namespace {

// 50 ms a write: a stop is heard within that.
constexpr std::size_t kChunkSamples = AudioSource::kSampleRate / 20;

}  // namespace

TakePlayer::TakePlayer(QObject* parent) : QObject(parent) {}

// The worker uses this object until it ends, and destroying a std::thread that is still joinable
// terminates the program, so the wait cannot be left out.
TakePlayer::~TakePlayer() {
  stop();
  join();
}

void TakePlayer::join() {
  if (m_worker.joinable()) m_worker.join();
}

void TakePlayer::stop() { m_stopRequested = true; }

void TakePlayer::play(std::vector<std::int16_t> samples) {
  stop();
  // The old worker must be gone before the flag is cleared, or it would miss the stop and play on
  // beside the new one.
  join();
  m_stopRequested = false;
  m_playing = true;
  m_worker = std::thread([this, samples = std::move(samples)] {
    auto post = [this](auto what) { QMetaObject::invokeMethod(this, std::move(what), Qt::QueuedConnection); };
    auto fail = [&](const QString& message) {
      post([this, message] {
        m_playing = false;
        emit failed(message);
      });
    };
    const PulseSimpleLibrary& pulse = PulseSimpleLibrary::get();
    if (!pulse.loaded()) {
      fail(QStringLiteral("The take cannot be played: the PulseAudio client library (libpulse0) is missing."));
      return;
    }
    pa_sample_spec spec{};
    spec.format = PA_SAMPLE_S16LE;
    spec.rate = AudioSource::kSampleRate;
    spec.channels = 1;
    int error = 0;
    pa_simple* stream = pulse.simpleNew(nullptr, "Orvim voice training", PA_STREAM_PLAYBACK, nullptr, "Take",
                                        &spec, nullptr, nullptr, &error);
    if (stream == nullptr) {
      fail(QStringLiteral("The take cannot be played: no sound output could be opened (%1).")
               .arg(QString::fromUtf8(pulse.strError(error))));
      return;
    }
    bool ok = true;
    // The last chunk is cut to what is left: at 16 kHz, 2000 samples go out as 800, 800 and 400.
    for (std::size_t at = 0; at < samples.size() && !m_stopRequested; at += kChunkSamples) {
      const std::size_t n = std::min(kChunkSamples, samples.size() - at);
      if (pulse.simpleWrite(stream, samples.data() + at, n * sizeof(std::int16_t), &error) < 0) {
        ok = false;
        break;
      }
    }
    // After a stop, audio still buffered is thrown away; otherwise the drain waits until the
    // buffer has been played, so finished does not come early.
    if (ok && m_stopRequested) {
      pulse.simpleFlush(stream, &error);
    } else if (ok && pulse.simpleDrain(stream, &error) < 0) {
      ok = false;
    }
    const QString reason = QString::fromUtf8(pulse.strError(error));
    pulse.simpleFree(stream);
    if (!ok) {
      fail(QStringLiteral("Playback failed: %1.").arg(reason));
      return;
    }
    post([this] {
      m_playing = false;
      emit finished();
    });
  });
}

}  // namespace orvim
