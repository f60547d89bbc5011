/*
 * Records a take on a worker thread: run() opens a source, reads it in blocks of up to 50 ms,
 * measures the level and feeds an endpointer until a pause, a stop, the stream's end or the length
 * limit ends the loop. Signals are queued to the recorder's own thread, which also clears
 * m_running there. stop() reaches into a blocked read through m_source, so that pointer is shared
 * under m_sourceMutex and is set only while the source exists.
 */
#include "training/window/TakeRecorder.h"

#include <QMetaObject>

#include <algorithm>
#include <cmath>
#include <optional>

#include "core/OrvimError.h"
#include "speech/Endpointer.h"

namespace orvim {

namespace {
constexpr std::size_t kLevelSamples = AudioSource::kSampleRate / 20;  // 50 ms
constexpr std::size_t samplesOfMs(int ms) { return static_cast<std::size_t>(AudioSource::kSampleRate) * ms / 1000; }

// Full scale is 32768, so an amplitude of 16384 gives about -6 dB. Zero is answered before the
// logarithm, which would be minus infinity.
double toDb(double amplitude) { return amplitude <= 0.0 ? -96.0 : std::max(-96.0, 20.0 * std::log10(amplitude / 32768.0)); }
}  // namespace

// Samples are widened to int first, because the magnitude of -32768 does not fit 16 bits. For 3
// and -4 the peak is 4 and the RMS is the root of 25 / 2, about 3.5.
AudioLevel measureLevel(const std::int16_t* samples, std::size_t count) {
  if (count == 0) return {};
  double sum = 0.0;
  int peak = 0;
  for (std::size_t i = 0; i < count; ++i) {
    const int s = samples[i];
    sum += static_cast<double>(s) * s;
    peak = std::max(peak, std::abs(s));
  }
  return {toDb(std::sqrt(sum / static_cast<double>(count))), toDb(peak)};
}

TakeRecorder::TakeRecorder(SourceFactory makeSource, QObject* parent)
    : QObject(parent), m_makeSource(std::move(makeSource)) {}

TakeRecorder::~TakeRecorder() {
  stop();
  join();
}

void TakeRecorder::join() {
  if (m_worker.joinable()) m_worker.join();
}

void TakeRecorder::start() {
  if (m_running) return;
  // A worker that has posted its result still has to be joined: assigning to a joinable
  // std::thread terminates the program.
  join();
  m_stopRequested = false;
  m_running = true;
  m_worker = std::thread([this] { run(); });
}

void TakeRecorder::stop() {
  m_stopRequested = true;
  // Holding the mutex during interrupt() keeps the source alive for the call, since run() must
  // take the same mutex to clear the pointer before it lets the source go.
  std::lock_guard lock(m_sourceMutex);
  if (m_source != nullptr) m_source->interrupt();
}

void TakeRecorder::run() {
  // Everything the UI thread learns is posted to it; the recorder outlives
  // its worker (the destructor joins), so the posts find it alive.
  auto post = [this](auto what) { QMetaObject::invokeMethod(this, std::move(what), Qt::QueuedConnection); };
  std::unique_ptr<AudioSource> source;
  try {
    source = m_makeSource();
    {
      std::lock_guard lock(m_sourceMutex);
      m_source = source.get();
    }
    if (!m_stopRequested) source->open();
  } catch (const OrvimError& error) {
    {
      std::lock_guard lock(m_sourceMutex);
      m_source = nullptr;
    }
    const QString message = QString::fromStdString(error.messageText());
    post([this, message] {
      m_running = false;
      emit failed(message);
    });
    return;
  }

  EndpointerSettings settings;
  // A frame counts as 10 ms: 1200 / 10 = 120 frames of pause end the segment, and the maximum of
  // 20 * 100 + 100 = 2100 frames is 21 s, one second beyond the take's limit.
  settings.hangoverFrames = kPauseMs / 10;
  settings.maximumFrames = kLimitSeconds * 100 + 100;  // never split: the limit below ends the take first
  Endpointer endpointer(settings);
  std::vector<Endpointer::Segment> segments;
  RecordedTake take;
  std::vector<std::int16_t> buffer(kLevelSamples);
  std::size_t levelReportedAt = 0;
  std::optional<QString> failure;
  std::size_t speechStart = 0, speechEnd = 0;
  bool heardSpeech = false;
  try {
    for (;;) {
      if (m_stopRequested) {
        take.end = RecordingEnd::StopPressed;
        break;
      }
      const std::size_t got = source->read(buffer.data(), buffer.size());
      if (got == 0) {
        take.end = RecordingEnd::StreamEnded;
        break;
      }
      take.samples.insert(take.samples.end(), buffer.begin(), buffer.begin() + static_cast<std::ptrdiff_t>(got));
      // Short reads are gathered until 800 new samples have come, so the meter is not updated for
      // every small read.
      if (take.samples.size() >= levelReportedAt + kLevelSamples) {
        levelReportedAt = take.samples.size();
        const std::size_t n = std::min(kLevelSamples, take.samples.size());
        const AudioLevel level = measureLevel(take.samples.data() + take.samples.size() - n, n);
        post([this, level] { emit levelChanged(level.rmsDb, level.peakDb); });
      }
      endpointer.feed(buffer.data(), got, segments);
      if (!segments.empty()) {
        speechStart = segments.front().startSample;
        speechEnd = segments.front().speechEndSample;
        heardSpeech = true;
        take.end = RecordingEnd::Pause;
        break;
      }
      if (take.samples.size() >= samplesOfMs(kLimitSeconds * 1000)) {
        take.end = RecordingEnd::LengthLimit;
        break;
      }
    }
  } catch (const OrvimError& error) {
    failure = QString::fromStdString(error.messageText());
  }
  {
    std::lock_guard lock(m_sourceMutex);
    m_source = nullptr;
  }
  source->close();
  if (failure) {
    post([this, message = *failure] {
      m_running = false;
      emit failed(message);
    });
    return;
  }
  // A take that ended at a pause keeps the speech with a margin of the
  // silence around it; the long wait before a late start is not kept.
  if (heardSpeech) {
    // The margin is 6400 samples. Speech from 32000 to 48000 keeps 25600 to 54400; a start at 3000
    // keeps everything from 0, as the unsigned subtraction would wrap. The tail is erased first,
    // while both positions still fit the vector.
    const std::size_t margin = samplesOfMs(kMarginMs);
    const std::size_t from = speechStart > margin ? speechStart - margin : 0;
    const std::size_t to = std::min(take.samples.size(), speechEnd + margin);
    if (from < to) {
      take.samples.erase(take.samples.begin() + static_cast<std::ptrdiff_t>(to), take.samples.end());
      take.samples.erase(take.samples.begin(), take.samples.begin() + static_cast<std::ptrdiff_t>(from));
    }
  }
  post([this, take = std::move(take)] {
    // Cleared before the signals go out, so that a slot sees recording() as false and may start
    // the next take.
    m_running = false;
    emit levelChanged(-96.0, -96.0);
    emit finished(take);
  });
}

}  // namespace orvim
