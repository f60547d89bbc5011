#pragma once
// Voice input of the main window: the start-up steps that create the
// recognition context and its grammar, LoadGrammar, the GrammarLoaded flag and
// the labelSwitch click. It reports through the message box service it is
// given; turning recognised phrases into commands is the phrase
// interpreter's (the window connects recognized to RC_Recognition).

#include <QObject>

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "core/MessageBox.h"
#include "speech/AudioSource.h"
#include "speech/ISpeechRecoContext.h"
#include "speech/SpeechEngine.h"
#include "speech/pocketsphinx/SpeechModelPaths.h"
#include "voice/EngineChoice.h"

namespace orvim {

inline constexpr const char* kStopVoiceCaption = "Stop Voice Recognition";
inline constexpr const char* kStartVoiceCaption = "Start Voice Recognition";

// The microphone: the WAV file wavPath played in real time when one is named
// (a testing aid), otherwise the default capture device of the sound server.
std::unique_ptr<AudioSource> makeMicrophone(const std::string& wavPath);

// What voice input is built on; tests hand in their own model paths and
// audio sources.
struct VoiceInputSettings {
  // Unset: the model shipped beside the program, or Debian's
  // (SpeechModelPaths::forProgram).
  std::optional<SpeechModelPaths> model;
  // With model unset: the folder of the model adapted to the user's voice,
  // preferred while it is complete and valid (empty: none).
  std::string userModelDir;
  // The engine to run: PocketSphinx on the model above, unless it names a
  // Whisper model (chooseEngine).
  EngineChoice engine;
  // Makes the Whisper engine over a model folder: loads the model, the slow
  // part, on the recogniser's worker. Raises (whisper::ModelError, or any
  // other exception) for a model that cannot be used: PocketSphinx then runs
  // in its place and the user is told why. Unset: Whisper cannot run here.
  std::function<std::unique_ptr<SpeechEngine>(const std::string& folder)> makeWhisper;
  std::function<std::unique_ptr<AudioSource>()> microphone = [] { return makeMicrophone({}); };
};

class VoiceInput : public QObject {
  Q_OBJECT

public:
  explicit VoiceInput(MessageBoxService& messages, VoiceInputSettings settings = {},
                      QObject* parent = nullptr);
  ~VoiceInput() override;

  // Creates the recognition context and grammar 1, runs LoadGrammar and
  // switches rule 0 on. Raises OrvimError for everything but a failed
  // grammar load, which LoadGrammar reports itself; the caller shows the
  // start-up report. What can only fail later, on the recogniser's worker
  // (opening the microphone, setting up the decoder), comes as startUpFailed;
  // so does a damaged model folder beside the program, which is passed over
  // for Debian's model.
  void startUp(const std::string& programDir);
  // Loads programDir/g.xml; on failure GrammarLoaded becomes false and the
  // user is told "Grammar fails to be loaded: " and the error's text.
  void LoadGrammar();
  bool grammarLoaded() const { return m_grammarLoaded; }

  // The Click event of labelSwitch: switches listening off or on and returns
  // the new caption; unchanged when no grammar is loaded or switching failed
  // (the user is told). The microphone is opened in the background: when
  // that fails the user is told then, and switchCaptionChanged puts the
  // caption back.
  std::string labelSwitchClick(const std::string& caption);

  ISpeechRecoContext* context() const { return m_context.get(); }
  // The PocketSphinx model in use (run when PocketSphinx runs): the one
  // chosen at start-up, or the fallback loaded in its place.
  SpeechModelPaths pocketSphinxModel() const;

  // What the engine loader keeps between loads; it runs on the recogniser's
  // worker.
  class LoaderState {
  public:
    explicit LoaderState(SpeechModelPaths model) : m_model(std::move(model)) {}
    SpeechModelPaths pocketSphinxModel() const {
      std::lock_guard lock(m_mutex);
      return m_model;
    }
    void setPocketSphinxModel(SpeechModelPaths model) {
      std::lock_guard lock(m_mutex);
      m_model = std::move(model);
    }
    // Worker only: Whisper was asked for and could not run (not tried
    // again), and the user has been told why.
    bool whisperRefused = false;
    bool toldWhy = false;

  private:
    mutable std::mutex m_mutex;
    SpeechModelPaths m_model;
  };

  // Whether voice input listens now: started, its rules switched on, and
  // no failure to open the microphone heard of since.
  bool listening() const { return m_listening; }

signals:
  // The phrase text of a Recognition event (display texts applied);
  // continuesUtterance when it follows another phrase said in the same breath.
  void recognized(const std::string& phraseText, bool continuesUtterance = false);
  void falseRecognition();
  // A start-up failure found after startUp returned, for the start-up
  // report.
  void startUpFailed(const orvim::OrvimError& error);
  // The caption labelSwitch must show after all (a switch that failed late).
  void switchCaptionChanged(const std::string& caption);
  void listeningChanged(bool listening);
  // An engine has been loaded: what runs, and what the status line should
  // say about it (empty: nothing, as when the engine asked for runs).
  void engineLoaded(const std::string& description, const std::string& notice);

private:
  // Who asked for listening last: a failure to open the microphone is
  // reported as that step's failure.
  enum class ListenRequest { StartUp, Switch };
  void listeningFailed(const OrvimError& error);
  void setListening(bool listening);

  MessageBoxService& m_messages;
  VoiceInputSettings m_settings;
  std::string m_programDir;
  std::shared_ptr<LoaderState> m_loaderState;
  std::unique_ptr<ISpeechRecoContext> m_context;
  RecoGrammar* m_grammar = nullptr;
  bool m_grammarLoaded = false;
  bool m_listening = false;
  ListenRequest m_lastListenRequest = ListenRequest::StartUp;
};

}  // namespace orvim
