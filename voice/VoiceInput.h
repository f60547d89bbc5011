#pragma once
// Voice input of the main window: the start-up steps that create the
// recognition context and its grammar, LoadGrammar, the GrammarLoaded flag and
// the labelSwitch click. It reports through the message box service it is
// given; turning recognised phrases into commands is the phrase
// interpreter's (the window connects recognized to RC_Recognition).

#include <QObject>

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/core/MessageBox.h"
#include "platform/speech/AudioSource.h"
#include "platform/speech/RecoContext.h"
#include "platform/speech/RecognitionEngine.h"

namespace orvim {

inline constexpr const char* kStopVoiceCaption = "Stop Voice Recognition";
inline constexpr const char* kStartVoiceCaption = "Start Voice Recognition";

// The microphone: the WAV file named by ORVIM_MIC_WAV when that variable is
// set (played in real time, a testing aid), otherwise the default capture
// device of the sound server.
std::unique_ptr<AudioSource> microphoneFromEnvironment();

// What voice input is built on; tests hand in their own model paths and
// audio sources.
struct VoiceInputSettings {
  // Unset: the model shipped beside the program, or Debian's
  // (SpeechModelPaths::forProgram).
  std::optional<SpeechModelPaths> model;
  std::function<std::unique_ptr<AudioSource>()> microphone = microphoneFromEnvironment;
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
  // start-up report.
  void startUp(const std::string& programDir);
  // Loads programDir/g.xml; on failure GrammarLoaded becomes false and the
  // user is told "Grammar fails to be loaded: " and the error's text.
  void LoadGrammar();
  bool grammarLoaded() const { return m_grammarLoaded; }

  // The Click event of labelSwitch: switches listening off or on and returns
  // the new caption; unchanged when no grammar is loaded or switching failed
  // (the user is told).
  std::string labelSwitchClick(const std::string& caption);

  RecoContext* context() const { return m_context.get(); }

signals:
  // The phrase text of a Recognition event (display texts applied).
  void recognized(const std::string& phraseText);
  void falseRecognition();

private:
  MessageBoxService& m_messages;
  VoiceInputSettings m_settings;
  std::string m_programDir;
  std::unique_ptr<RecoContext> m_context;
  RecoGrammar* m_grammar = nullptr;
  bool m_grammarLoaded = false;
};

}  // namespace orvim
