/*
 * Runs take checks on a thread of their own, so that loading the model and decoding do not hold up
 * the caller. HeardCheck::check returns a ticket at once and queues the work; the answer comes
 * back later as heard or unavailable with the same ticket. The recogniser is created and used on
 * the worker's thread, so it needs no lock.
 */
#include "training/window/HeardCheck.h"

#include <QMetaObject>

#include "core/OrvimError.h"
#include "training/TakeRecogniser.h"

namespace orvim {

HeardCheckWorker::HeardCheckWorker(SpeechModelPaths model, std::string grammarPath)
    : m_model(std::move(model)), m_grammarPath(std::move(grammarPath)) {}

HeardCheckWorker::~HeardCheckWorker() = default;

void HeardCheckWorker::check(int ticket, std::vector<std::int16_t> samples, std::string phrase) {
  // Loads at the first check and keeps a failure, so later checks report it without trying again.
  if (!m_recogniser && !m_loadFailure) {
    try {
      m_recogniser = std::make_unique<TakeRecogniser>(m_model, m_grammarPath);
    } catch (const OrvimError& error) {
      m_loadFailure = QString::fromStdString(error.messageText());
    }
  }
  if (m_loadFailure) {
    emit unavailable(ticket, *m_loadFailure);
    return;
  }
  try {
    emit heard(ticket, heardInstead(*m_recogniser, samples, phrase));
  } catch (const OrvimError& error) {
    emit unavailable(ticket, QString::fromStdString(error.messageText()));
  }
}

HeardCheck::HeardCheck(SpeechModelPaths model, std::string grammarPath, QObject* parent)
    : QObject(parent), m_worker(new HeardCheckWorker(std::move(model), std::move(grammarPath))) {
  // Queued signals carry copies of their arguments, which needs the type registered.
  qRegisterMetaType<std::optional<std::string>>();
  m_worker->moveToThread(&m_thread);
  connect(&m_thread, &QThread::finished, m_worker, &QObject::deleteLater);
  connect(m_worker, &HeardCheckWorker::heard, this, &HeardCheck::heard, Qt::QueuedConnection);
  connect(m_worker, &HeardCheckWorker::unavailable, this, &HeardCheck::unavailable, Qt::QueuedConnection);
  m_thread.setObjectName(QStringLiteral("take check"));
  m_thread.start();
}

HeardCheck::~HeardCheck() {
  // A check under way is finished first; destroying a QThread that still runs would abort the
  // program.
  m_thread.quit();
  m_thread.wait();
}

int HeardCheck::check(std::vector<std::int16_t> samples, std::string phrase) {
  const int ticket = m_nextTicket++;
  QMetaObject::invokeMethod(
      m_worker, [worker = m_worker, ticket, samples = std::move(samples), phrase = std::move(phrase)]() mutable {
        worker->check(ticket, std::move(samples), std::move(phrase));
      },
      Qt::QueuedConnection);
  return ticket;
}

}  // namespace orvim
