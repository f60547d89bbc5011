#include "speech/RecoContext.h"


#include <malloc.h>

#include <exception>
#include <new>

#include "speech/RecognitionPipeline.h"
#include "core/OrvimError.h"
#include "speech/StreamingRecognizer.h"

namespace orvim {

namespace {

// The error to report for whatever was raised: the program's own errors as
// they are, anything else under the given number with the given prefix.
OrvimError asOrvimError(const std::exception_ptr& raised, ErrorNumber number, const std::string& prefix) {
  try {
    std::rethrow_exception(raised);
  } catch (const OrvimError& error) {
    return error;
  } catch (const std::bad_alloc&) {
    return OrvimError(ErrorNumber::OutOfMemory);
  } catch (const std::exception& error) {
    return OrvimError(toInt(number), prefix + error.what());
  } catch (...) {
    return OrvimError(toInt(number), prefix + "an unknown error");
  }
}

const char* const kEngineFailure = "The speech recogniser failed: ";
const char* const kOpenFailure = "No audio capture device could be opened: ";

}  // namespace

RecoContext::RecoContext(SpeechModelPaths model, std::unique_ptr<AudioSource> audio,
                         std::vector<SpeechModelPaths> fallbackModels, RejectionRule rule,
                         EndpointerSettings endpointer, QObject* parent)
    : ISpeechRecoContext(parent),
      m_model(std::move(model)),
      m_fallbackModels(std::move(fallbackModels)),
      m_audio(std::move(audio)),
      m_rule(rule),
      m_endpointer(endpointer) {
  m_model.check();
  qRegisterMetaType<RecoDelivery>();
  connect(this, &RecoContext::handedOver, this, &RecoContext::onHandedOver, Qt::QueuedConnection);
  m_worker = std::thread([this] { workerMain(); });
}

RecoContext::~RecoContext() {
  {
    std::lock_guard lock(m_mutex);
    m_stop = true;
  }
  m_wake.notify_all();
  // An open still waiting for the sound server would hold the join up.
  m_audio->interrupt();
  m_worker.join();
  if (m_sourceOpen) m_audio->close();
}

RecoGrammar& RecoContext::CreateGrammar(int grammarId) {
  if (!m_grammar) m_grammar = std::make_unique<RecoGrammar>(*this, grammarId);
  return *m_grammar;
}

SpeechModelPaths RecoContext::modelPaths() const {
  std::lock_guard lock(m_mutex);
  return m_model;
}

void RecoContext::installGrammar(std::shared_ptr<const CommandGrammar> grammar) {
  {
    std::lock_guard lock(m_mutex);
    m_pendingGrammar = std::move(grammar);
    m_busyLoading = true;
  }
  m_wake.notify_all();
}

void RecoContext::startListening() {
  {
    std::lock_guard lock(m_mutex);
    if (m_engineError) throw *m_engineError;
    // The worker opens the source: opening can wait on a sound server for
    // seconds, and the caller is the user-interface thread.
    m_listening = true;
  }
  m_wake.notify_all();
}

void RecoContext::stopListening() {
  {
    std::lock_guard lock(m_mutex);
    m_listening = false;
    m_deviceLost = false;
    ++m_generation;
  }
  m_wake.notify_all();
  m_audio->interrupt();
}

bool RecoContext::waitUntilReady(std::chrono::milliseconds timeout) {
  std::unique_lock lock(m_mutex);
  return m_wake.wait_for(lock, timeout, [this] { return !m_busyLoading; });
}

void RecoContext::report(RecoDelivery::Kind kind, const OrvimError& error) {
  RecoDelivery delivery;
  delivery.kind = kind;
  delivery.error = error;
  emit handedOver(delivery);
}

// Nothing raised on the worker may end the process: what escapes the loop's
// own handling stops voice input with a report.
void RecoContext::workerMain() {
  try {
    workerLoop();
  } catch (...) {
    const OrvimError error = asOrvimError(std::current_exception(), ErrorNumber::EngineFailed, kEngineFailure);
    std::lock_guard lock(m_mutex);
    m_engineError = error;
    m_busyLoading = false;
    m_wake.notify_all();
    report(RecoDelivery::Kind::EngineFailed, error);
  }
}

// The engine of the model, tried in a child process first: the library
// ends the process on some files no check here foresees.
std::unique_ptr<RecognitionEngine> loadChecked(const SpeechModelPaths& model) {
  if (const auto ended = RecognitionEngine::libraryEndsLoading(model)) {
    throw OrvimError(toInt(ErrorNumber::EngineFailed), kEngineFailure + *ended);
  }
  return std::make_unique<RecognitionEngine>(model);
}

std::unique_ptr<RecognitionEngine> RecoContext::loadEngine() {
  const SpeechModelPaths first = modelPaths();
  std::exception_ptr firstFailure;
  try {
    return loadChecked(first);
  } catch (...) {
    firstFailure = std::current_exception();
  }
  // The files passed their checks, yet the decoder refused them (a front
  // end or sample rate it cannot set up, Gaussians of another model).
  const OrvimError refused = asOrvimError(firstFailure, ErrorNumber::EngineFailed, kEngineFailure);
  for (const SpeechModelPaths& fallback : m_fallbackModels) {
    std::unique_ptr<RecognitionEngine> engine;
    try {
      engine = loadChecked(fallback);  // checks the files first
    } catch (...) {
      continue;
    }
    {
      std::lock_guard lock(m_mutex);
      m_model = fallback;
    }
    report(RecoDelivery::Kind::ModelReplaced,
           OrvimError(refused.number(), refused.messageText() + "; the model of " + fallback.acousticModelDir +
                                            " is used instead"));
    return engine;
  }
  std::rethrow_exception(firstFailure);
}

void RecoContext::workerLoop() {
  std::unique_ptr<RecognitionEngine> engine;
  try {
    engine = loadEngine();
  } catch (...) {
    const OrvimError error = asOrvimError(std::current_exception(), ErrorNumber::EngineFailed, kEngineFailure);
    std::lock_guard lock(m_mutex);
    m_engineError = error;
    report(RecoDelivery::Kind::EngineFailed, error);
  }
  // Worker-only. The streaming recogniser decodes on a thread of its own, so
  // that reading the device never waits for a decoding.
  std::unique_ptr<RecognitionPipeline> pipeline;
  std::unique_ptr<StreamingRecognizer> stream;
  std::vector<std::int16_t> buffer(AudioSource::kSampleRate / 20);

  std::unique_lock lock(m_mutex);
  if (!m_pendingGrammar) m_busyLoading = false;
  m_wake.notify_all();
  while (true) {
    m_wake.wait(lock, [this] { return m_stop || m_pendingGrammar || m_sourceOpen || m_listening; });
    if (m_stop) break;
    if (m_pendingGrammar) {
      auto grammar = std::move(m_pendingGrammar);
      m_pendingGrammar.reset();
      lock.unlock();
      std::optional<OrvimError> failure;
      if (engine) {
        try {
          stream.reset();
          engine->setGrammar(*grammar);
          // Loading reads the model and scans the pronouncing dictionary
          // through many short-lived allocations; hand the freed pages back.
          malloc_trim(0);
          pipeline = std::make_unique<RecognitionPipeline>(*engine, grammar, m_rule, m_endpointer);
          stream = std::make_unique<StreamingRecognizer>(
              *pipeline, [this](const UtteranceOutcome& outcome) { deliver(outcome, currentGeneration()); });
        } catch (...) {
          failure = asOrvimError(std::current_exception(), ErrorNumber::EngineFailed, kEngineFailure);
          pipeline.reset();
        }
      }
      lock.lock();
      if (failure) {
        m_engineError = failure;
        report(RecoDelivery::Kind::EngineFailed, *failure);
      }
      m_busyLoading = m_pendingGrammar != nullptr;
      m_wake.notify_all();
      continue;
    }
    if (!m_listening) {
      m_audio->close();
      m_sourceOpen = false;
      if (stream) stream->reset();
      continue;
    }
    if (!m_sourceOpen) {
      const unsigned generation = m_generation;
      lock.unlock();
      std::optional<OrvimError> failure;
      try {
        m_audio->open();
      } catch (...) {
        failure = asOrvimError(std::current_exception(), ErrorNumber::AudioDeviceUnavailable, kOpenFailure);
      }
      lock.lock();
      if (!failure) {
        m_sourceOpen = true;
        m_sourceEnded = false;
        m_deviceLost = false;
      } else if (m_deviceLost && m_listening && m_generation == generation) {
        // The device went away while listening: listening goes on as soon
        // as it opens again, without the user's help.
        m_wake.wait_for(lock, kReopenInterval,
                        [this, generation] { return m_stop || m_pendingGrammar || m_generation != generation; });
      } else if (m_listening && m_generation == generation) {
        // Reported only while still wanted: a stop during the open gave it
        // up on purpose (and a start after that stop tries again).
        m_listening = false;
        ++m_generation;
        report(RecoDelivery::Kind::DeviceOpenFailed, *failure);
      }
      continue;
    }
    if (!pipeline || m_sourceEnded) {
      // Nothing to listen with, or the stream is over: wait for a change.
      m_wake.wait(lock, [this] { return m_stop || m_pendingGrammar || !m_listening; });
      continue;
    }
    lock.unlock();
    try {
      const std::size_t n = m_audio->read(buffer.data(), buffer.size());
      if (n == 0) {
        stream->finish();
      } else {
        stream->feed(buffer.data(), n);
      }
      lock.lock();
      if (n == 0) m_sourceEnded = true;
    } catch (const OrvimError& error) {
      lock.lock();
      // The device failed while listening (the sound server stopped):
      // release it, say so once, and keep opening it again until it is
      // back (see the open above).
      m_audio->close();
      m_sourceOpen = false;
      m_deviceLost = true;
      stream->reset();
      report(RecoDelivery::Kind::DeviceLost, error);
    } catch (...) {
      // Anything else (memory, most likely) stops voice input for good.
      const OrvimError error = asOrvimError(std::current_exception(), ErrorNumber::EngineFailed, kEngineFailure);
      // Before the lock: the decoding thread being joined may be waiting
      // for it to deliver a result.
      stream.reset();
      pipeline.reset();
      lock.lock();
      m_audio->close();
      m_sourceOpen = false;
      m_listening = false;
      ++m_generation;
      m_engineError = error;
      report(RecoDelivery::Kind::EngineFailed, error);
    }
  }
}

unsigned RecoContext::currentGeneration() {
  std::lock_guard lock(m_mutex);
  return m_generation;
}

void RecoContext::deliver(const UtteranceOutcome& outcome, unsigned generation) {
  RecoDelivery delivery;
  delivery.generation = generation;
  if (outcome.kind == UtteranceOutcome::Kind::Recognition) {
    delivery.kind = RecoDelivery::Kind::Recognition;
    delivery.phrases = outcome.phrases;
  }
  emit handedOver(delivery);
}

void RecoContext::onHandedOver(const RecoDelivery& delivery) {
  switch (delivery.kind) {
    case RecoDelivery::Kind::DeviceOpenFailed: emit deviceOpenFailed(*delivery.error); return;
    case RecoDelivery::Kind::EngineFailed: emit engineFailed(*delivery.error); return;
    case RecoDelivery::Kind::ModelReplaced: emit modelReplaced(*delivery.error); return;
    case RecoDelivery::Kind::DeviceLost: emit deviceLost(*delivery.error); return;
    case RecoDelivery::Kind::Recognition:
    case RecoDelivery::Kind::FalseRecognition: break;
  }
  const auto current = [&] {
    std::lock_guard lock(m_mutex);
    return m_listening && delivery.generation == m_generation;
  };
  if (!current()) return;
  if (delivery.kind == RecoDelivery::Kind::FalseRecognition) {
    emit FalseRecognition();
    return;
  }
  // Phrases said in one breath arrive one after another, as if said with
  // pauses between them.
  bool continues = false;
  for (const auto& phrase : delivery.phrases) {
    if (!current()) return;
    emit Recognition(RecoResult(phrase, continues));
    continues = true;
  }
}

}  // namespace orvim
