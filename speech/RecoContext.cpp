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

RecoContext::RecoContext(EngineLoader loader, std::unique_ptr<AudioSource> audio, EndpointerSettings endpointer,
                         QObject* parent)
    : ISpeechRecoContext(parent),
      m_loader(std::move(loader)),
      m_audio(std::move(audio)),
      m_endpointer(endpointer) {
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

void RecoContext::installGrammar(std::shared_ptr<const CommandGrammar> grammar) {
  {
    std::lock_guard lock(m_mutex);
    m_grammarGiven = std::move(grammar);
    m_grammarChanged = true;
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

// Under m_mutex: the worker has something left to do.
bool RecoContext::busy() const {
  const bool engineWanted = m_listening && m_grammarGiven && !m_engineError;
  return m_working || (m_grammarChanged && m_engineLoaded) || (engineWanted && !m_engineLoaded) ||
         (!m_listening && m_engineLoaded);
}

bool RecoContext::waitUntilReady(std::chrono::milliseconds timeout) {
  std::unique_lock lock(m_mutex);
  return m_wake.wait_for(lock, timeout, [this] { return !busy(); });
}

bool RecoContext::engineLoaded() const {
  std::lock_guard lock(m_mutex);
  return m_engineLoaded;
}

std::string RecoContext::engineDescription() const {
  std::lock_guard lock(m_mutex);
  return m_engineDescription;
}

void RecoContext::report(RecoDelivery::Kind kind, const OrvimError& error) {
  RecoDelivery delivery;
  delivery.kind = kind;
  delivery.error = error;
  post(std::move(delivery));
}

void RecoContext::post(RecoDelivery delivery) {
  // Emitted under the lock: the toolkit's event made here is freed on the
  // context's thread after its slot has taken the same lock, which orders
  // the two for the thread checker as well.
  std::lock_guard lock(m_deliveryMutex);
  m_deliveries.push_back(std::move(delivery));
  emit handedOver();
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
    m_working = false;
    m_engineLoaded = false;
    m_wake.notify_all();
    report(RecoDelivery::Kind::EngineFailed, error);
  }
}

void RecoContext::workerLoop() {
  // Worker-only. The streaming recogniser decodes on a thread of its own, so
  // that reading the device never waits for a decoding.
  std::unique_ptr<SpeechEngine> engine;
  std::unique_ptr<RecognitionPipeline> pipeline;
  std::unique_ptr<StreamingRecognizer> stream;
  std::vector<std::int16_t> buffer(AudioSource::kSampleRate / 20);
  // The engine with its grammar, or none (before the pieces that use it).
  const auto release = [&] {
    stream.reset();
    pipeline.reset();
    engine.reset();
    // Loading read the model and the grammar's set-up made many short-lived
    // allocations; hand the freed pages back.
    malloc_trim(0);
  };
  // Sets the engine up for a grammar; the failure to report, if any.
  const auto useGrammar = [&](const std::shared_ptr<const CommandGrammar>& grammar) -> std::optional<OrvimError> {
    try {
      stream.reset();
      pipeline.reset();
      engine->setGrammar(*grammar);
      malloc_trim(0);
      pipeline = std::make_unique<RecognitionPipeline>(*engine, grammar, m_endpointer);
      stream = std::make_unique<StreamingRecognizer>(
          *pipeline, [this](const UtteranceOutcome& outcome) { deliver(outcome, currentGeneration()); });
      return std::nullopt;
    } catch (...) {
      release();
      return asOrvimError(std::current_exception(), ErrorNumber::EngineFailed, kEngineFailure);
    }
  };

  std::unique_lock lock(m_mutex);
  while (true) {
    m_wake.wait(lock, [&] {
      return m_stop || (m_listening && m_grammarGiven && !engine && !m_engineError) ||
             (m_grammarChanged && engine) || (!m_listening && (engine || m_sourceOpen)) || m_listening;
    });
    if (m_stop) break;
    if (m_listening && m_grammarGiven && !engine && !m_engineError) {
      // Listening with no engine: load one, with the latest grammar.
      auto grammar = m_grammarGiven;
      m_grammarChanged = false;
      m_working = true;
      lock.unlock();
      std::optional<OrvimError> failure;
      std::string notice;
      try {
        LoadedEngine loaded = m_loader.load();
        if (!loaded.engine) throw OrvimError(toInt(ErrorNumber::EngineFailed), "no speech engine could be loaded");
        engine = std::move(loaded.engine);
        notice = std::move(loaded.notice);
        if (loaded.modelReplaced) report(RecoDelivery::Kind::ModelReplaced, *loaded.modelReplaced);
      } catch (...) {
        failure = asOrvimError(std::current_exception(), ErrorNumber::EngineFailed, kEngineFailure);
      }
      if (!failure) failure = useGrammar(grammar);
      const std::string description = engine ? engine->description() : std::string();
      lock.lock();
      m_working = false;
      m_engineLoaded = engine != nullptr;
      if (failure) {
        m_engineError = failure;
        report(RecoDelivery::Kind::EngineFailed, *failure);
      } else {
        m_engineDescription = description;
        RecoDelivery delivery;
        delivery.kind = RecoDelivery::Kind::EngineLoaded;
        delivery.description = description;
        delivery.notice = notice;
        post(std::move(delivery));
      }
      m_wake.notify_all();
      continue;
    }
    if (m_grammarChanged && engine) {
      auto grammar = m_grammarGiven;
      m_grammarChanged = false;
      m_working = true;
      lock.unlock();
      const std::optional<OrvimError> failure = useGrammar(grammar);
      lock.lock();
      m_working = false;
      m_engineLoaded = engine != nullptr;
      if (failure) {
        m_engineError = failure;
        report(RecoDelivery::Kind::EngineFailed, *failure);
      }
      m_wake.notify_all();
      continue;
    }
    if (!m_listening) {
      m_audio->close();
      m_sourceOpen = false;
      if (engine) {
        // Voice is off: the engine's memory goes back (loaded again when
        // listening starts).
        m_working = true;
        lock.unlock();
        release();
        lock.lock();
        m_working = false;
        m_engineLoaded = false;
      }
      m_wake.notify_all();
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
                        [this, generation] { return m_stop || m_grammarChanged || m_generation != generation; });
      } else if (m_listening && m_generation == generation) {
        // Reported only while still wanted: a stop during the open gave it
        // up on purpose (and a start after that stop tries again).
        m_listening = false;
        ++m_generation;
        report(RecoDelivery::Kind::DeviceOpenFailed, *failure);
      }
      continue;
    }
    if (!stream || m_sourceEnded) {
      // Nothing to listen with, or the stream is over: wait for a change.
      m_wake.wait(lock, [&] {
        return m_stop || (m_grammarChanged && engine) || !m_listening || (m_grammarGiven && !engine && !m_engineError);
      });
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
      release();
      lock.lock();
      m_engineLoaded = false;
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
  post(std::move(delivery));
}

void RecoContext::onHandedOver() {
  RecoDelivery delivery;
  {
    std::lock_guard lock(m_deliveryMutex);
    if (m_deliveries.empty()) return;
    delivery = std::move(m_deliveries.front());
    m_deliveries.pop_front();
  }
  handle(delivery);
}

void RecoContext::handle(const RecoDelivery& delivery) {
  switch (delivery.kind) {
    case RecoDelivery::Kind::DeviceOpenFailed: emit deviceOpenFailed(*delivery.error); return;
    case RecoDelivery::Kind::EngineFailed: emit engineFailed(*delivery.error); return;
    case RecoDelivery::Kind::EngineLoaded: emit engineReady(delivery.description, delivery.notice); return;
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
