#pragma once
// The recognition context: owns the audio input, the recogniser and its one
// grammar. A worker thread reads the audio, cuts it into utterances, decodes
// and judges each; Recognition and FalseRecognition are emitted on the thread
// the context lives in (the UI thread). What a phrase means is left to the
// receiver of Recognition.

#include <QObject>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "core/OrvimError.h"
#include "speech/AudioSource.h"
#include "speech/CommandGrammar.h"
#include "speech/Endpointer.h"
#include "speech/ISpeechRecoContext.h"
#include "speech/RecoGrammar.h"
#include "speech/RecoResult.h"
#include "speech/SpeechEngine.h"

namespace orvim {

struct UtteranceOutcome;

// An engine as its loader made it.
struct LoadedEngine {
  std::unique_ptr<SpeechEngine> engine;
  // What the user should be told once it runs (the engine asked for could
  // not be used and another runs in its place, and why); empty for nothing.
  std::string notice;
  // The engine's model was refused and another loaded in its place: what
  // was refused and which model is used, for the start-up report
  // (ISpeechRecoContext::modelReplaced).
  std::optional<OrvimError> modelReplaced;
};

// How the context gets its engine.
struct EngineLoader {
  // The pronouncing dictionary the grammar's words are checked against.
  std::string dictionaryPath;
  // Creates the engine: the slow part, run on the context's worker each
  // time listening starts with no engine loaded. May raise (OrvimError for
  // a report in words).
  std::function<LoadedEngine()> load;
};

// What the worker hands to the context's thread: a decided utterance, or a
// failure to report.
struct RecoDelivery {
  enum class Kind {
    Recognition,
    FalseRecognition,
    DeviceOpenFailed,
    EngineFailed,
    EngineLoaded,
    ModelReplaced,
    DeviceLost
  };
  Kind kind = Kind::FalseRecognition;
  std::vector<std::vector<PhraseElement>> phrases;  // Recognition
  std::optional<OrvimError> error;                   // the failures and the replaced model
  std::string description;                           // EngineLoaded: what runs
  std::string notice;                                // EngineLoaded: what to tell the user
  unsigned generation = 0;                           // utterances: listening when decided
};

class RecoContext : public ISpeechRecoContext {
  Q_OBJECT

public:
  // Starts the worker. While listening is on and a grammar is loaded, the
  // worker holds an engine from the loader; when listening stops, it lets
  // the engine go, so that its memory is given back, and loads it again at
  // the next start. The audio source is opened by the worker when listening
  // starts.
  RecoContext(EngineLoader loader, std::unique_ptr<AudioSource> audio, EndpointerSettings endpointer = {},
              QObject* parent = nullptr);
  ~RecoContext() override;

  RecoGrammar& CreateGrammar(int grammarId) override;

  const std::string& dictionaryPath() const { return m_loader.dictionaryPath; }

  // Used by RecoGrammar.
  void installGrammar(std::shared_ptr<const CommandGrammar> grammar);
  // Asks the worker to open the audio source and listen; returns at once.
  // An open that fails is reported through deviceOpenFailed. Raises
  // OrvimError when the recogniser could not be set up.
  void startListening();
  // Stops listening (an open still under way is given up, and so is
  // waiting for a lost device to come back).
  void stopListening();

  // True once the worker has done what was asked of it: the engine loaded
  // with the last grammar given while listening (or failed to), let go
  // while not.
  bool waitUntilReady(std::chrono::milliseconds timeout) override;
  // The engine is loaded (the description of the last one, empty before).
  bool engineLoaded() const;
  std::string engineDescription() const;

signals:
  // Emitted on the context's thread each time an engine has been loaded:
  // what runs, and what the user should be told about it (empty: nothing).
  void engineReady(const std::string& description, const std::string& notice);

  // Internal: emitted on the worker once per delivery queued, received
  // queued on the context's thread, which takes the delivery off the queue:
  // what is handed over passes under a lock of the program's own (visible
  // to the thread checker, as the toolkit's event queue is not), and is
  // freed where it is read.
  void handedOver();

private:
  void onHandedOver();
  void handle(const RecoDelivery& delivery);
  void post(RecoDelivery delivery);
  void workerMain();
  void workerLoop();
  // Hands a failure to the context's thread, to be emitted there as
  // deviceOpenFailed or engineFailed.
  void report(RecoDelivery::Kind kind, const OrvimError& error);
  void deliver(const UtteranceOutcome& outcome, unsigned generation);
  unsigned currentGeneration();

  bool busy() const;

  // How often a device lost while listening is tried again.
  static constexpr std::chrono::milliseconds kReopenInterval{500};

  EngineLoader m_loader;
  std::unique_ptr<AudioSource> m_audio;
  EndpointerSettings m_endpointer;
  std::unique_ptr<RecoGrammar> m_grammar;

  // Shared with the worker, under m_mutex.
  mutable std::mutex m_mutex;
  std::condition_variable m_wake;
  bool m_stop = false;
  bool m_listening = false;
  bool m_sourceOpen = false;
  bool m_sourceEnded = false;
  bool m_working = false;        // the worker is loading or setting a grammar
  bool m_engineLoaded = false;
  std::string m_engineDescription;
  unsigned m_generation = 0;  // bumped when listening stops: later results are stale
  std::shared_ptr<const CommandGrammar> m_grammarGiven;  // the last grammar installed
  bool m_grammarChanged = false;                           // not yet handed to the engine
  std::optional<OrvimError> m_engineError;  // the engine or grammar could not be set up
  bool m_deviceLost = false;  // the audio input failed while listening: reopened until back

  std::mutex m_deliveryMutex;  // taken after m_mutex when both are held
  std::deque<RecoDelivery> m_deliveries;

  std::thread m_worker;
};

}  // namespace orvim
