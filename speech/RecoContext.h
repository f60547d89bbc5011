#pragma once
// The recognition context: owns the audio input, the recogniser and its one
// grammar. A worker thread reads the audio, cuts it into utterances, decodes
// and judges each; Recognition and FalseRecognition are emitted on the thread
// the context lives in (the UI thread). What a phrase means is left to the
// receiver of Recognition.

#include <QObject>

#include <chrono>
#include <condition_variable>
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
#include "speech/RecognitionEngine.h"
#include "speech/RejectionRule.h"

namespace orvim {

struct UtteranceOutcome;

// What the worker hands to the context's thread: a decided utterance, or a
// failure to report.
struct RecoDelivery {
  enum class Kind { Recognition, FalseRecognition, DeviceOpenFailed, EngineFailed, ModelReplaced, DeviceLost };
  Kind kind = Kind::FalseRecognition;
  std::vector<std::vector<PhraseElement>> phrases;  // Recognition
  std::optional<OrvimError> error;                   // the failures and the replaced model
  unsigned generation = 0;                           // utterances: listening when decided
};

class RecoContext : public ISpeechRecoContext {
  Q_OBJECT

public:
  // Checks the model (OrvimError ModelMissing or ModelDamaged) and starts
  // the worker, which loads the decoder in the background. The audio source
  // is opened by the worker when listening starts. When the decoder refuses
  // the model, the fallback models are tried in order (each checked first);
  // the first that loads is used and modelReplaced says so.
  RecoContext(SpeechModelPaths model, std::unique_ptr<AudioSource> audio,
              std::vector<SpeechModelPaths> fallbackModels = {}, RejectionRule rule = RejectionRule::fitted(),
              EndpointerSettings endpointer = {}, QObject* parent = nullptr);
  ~RecoContext() override;

  RecoGrammar& CreateGrammar(int grammarId) override;

  SpeechModelPaths modelPaths() const override;

  // Used by RecoGrammar.
  void installGrammar(std::shared_ptr<const CommandGrammar> grammar);
  // Asks the worker to open the audio source and listen; returns at once.
  // An open that fails is reported through deviceOpenFailed. Raises
  // OrvimError when the recogniser could not be set up.
  void startListening();
  // Stops listening (an open still under way is given up, and so is
  // waiting for a lost device to come back).
  void stopListening();

  // True once the worker has loaded the decoder and the last grammar given
  // (or failed to).
  bool waitUntilReady(std::chrono::milliseconds timeout) override;

signals:
  // Internal: emitted on the worker, received queued on the context's
  // thread, so that the event that carries what is handed over is its only
  // copy and is freed where it is read.
  void handedOver(const orvim::RecoDelivery& delivery);

private:
  void onHandedOver(const RecoDelivery& delivery);
  void workerMain();
  void workerLoop();
  // The decoder of the first model that loads, m_model first, then the
  // fallbacks; m_model becomes the one loaded. Raises the first model's
  // error when none loads.
  std::unique_ptr<RecognitionEngine> loadEngine();
  // Hands a failure to the context's thread, to be emitted there as
  // deviceOpenFailed or engineFailed.
  void report(RecoDelivery::Kind kind, const OrvimError& error);
  void deliver(const UtteranceOutcome& outcome, unsigned generation);
  unsigned currentGeneration();

  // How often a device lost while listening is tried again.
  static constexpr std::chrono::milliseconds kReopenInterval{500};

  SpeechModelPaths m_model;  // under m_mutex once the worker runs
  std::vector<SpeechModelPaths> m_fallbackModels;
  std::unique_ptr<AudioSource> m_audio;
  RejectionRule m_rule;
  EndpointerSettings m_endpointer;
  std::unique_ptr<RecoGrammar> m_grammar;

  // Shared with the worker, under m_mutex.
  mutable std::mutex m_mutex;
  std::condition_variable m_wake;
  bool m_stop = false;
  bool m_listening = false;
  bool m_sourceOpen = false;
  bool m_sourceEnded = false;
  bool m_busyLoading = true;
  unsigned m_generation = 0;  // bumped when listening stops: later results are stale
  std::shared_ptr<const CommandGrammar> m_pendingGrammar;
  std::optional<OrvimError> m_engineError;  // the decoder or grammar could not be set up
  bool m_deviceLost = false;  // the audio input failed while listening: reopened until back

  std::thread m_worker;
};

}  // namespace orvim

Q_DECLARE_METATYPE(orvim::RecoDelivery)
