/*
 * Runs adaptModel on a thread of its own and reports through signals. Each start makes a fresh
 * Worker, whose two atomic flags are the state shared with the thread: cancelled goes in, done
 * comes out. m_worker itself is unguarded, so start, cancel and isRunning belong to the one thread
 * that owns the object.
 */
#include "training/Adaptation.h"

#include <QThread>

namespace orvim {

struct Adaptation::Worker {
  std::atomic<bool> cancelled{false};
  std::atomic<bool> done{false};
  QThread* thread = nullptr;
};

Adaptation::Adaptation(QObject* parent) : QObject(parent) {}

Adaptation::~Adaptation() {
  if (m_worker && m_worker->thread != nullptr) {
    // The flag must be set before the wait, or the wait would last for the whole adaptation.
    m_worker->cancelled = true;
    m_worker->thread->wait();
    delete m_worker->thread;
  }
}

void Adaptation::start(const QString& takesDir, const QString& baseModelDir, const QString& outModelDir,
                       const QString& dictionaryPath) {
  start(AdaptationRequest{takesDir, baseModelDir, outModelDir, dictionaryPath});
}

void Adaptation::start(const AdaptationRequest& request) {
  if (isRunning()) return;
  if (m_worker && m_worker->thread != nullptr) {
    // done is set shortly before the thread ends, so it may still be emitting finished; a running
    // QThread must not be deleted.
    m_worker->thread->wait();
    delete m_worker->thread;
  }
  m_worker = std::make_unique<Worker>();
  Worker* worker = m_worker.get();
  // The request is copied, since the caller's may be gone before the thread reads it.
  worker->thread = QThread::create([this, worker, request] {
    const AdaptationOutcome outcome = adaptModel(
        request, [this](int percent, const QString& what) { emit progress(percent, what); }, &worker->cancelled);
    // Done before finished arrives, so that its handler may start again.
    worker->done = true;
    emit finished(outcome.ok, outcome.message);
  });
  worker->thread->start();
}

void Adaptation::cancel() {
  if (m_worker) m_worker->cancelled = true;
}

bool Adaptation::isRunning() const { return m_worker && !m_worker->done; }

}  // namespace orvim
