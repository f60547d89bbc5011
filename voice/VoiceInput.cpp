#include "voice/VoiceInput.h"

#include "core/OrvimError.h"
#include "speech/PulseAudioSource.h"
#include "speech/RecoContext.h"
#include "speech/WavFileSource.h"

namespace orvim {

std::unique_ptr<AudioSource> makeMicrophone(const std::string& wavPath) {
  if (!wavPath.empty()) return std::make_unique<WavFileSource>(wavPath, WavPacing::RealTime);
  return std::make_unique<PulseAudioSource>();
}

VoiceInput::VoiceInput(MessageBoxService& messages, VoiceInputSettings settings, QObject* parent)
    : QObject(parent), m_messages(messages), m_settings(std::move(settings)) {}

VoiceInput::~VoiceInput() = default;

namespace {
const char* const kSwitchFailure =
    "Failed to activate the grammar. It is possible that your audio device is used by other application.";
}  // namespace

void VoiceInput::startUp(const std::string& programDir) {
  m_programDir = programDir;
  std::optional<OrvimError> shippedModelProblem;
  const SpeechModelPaths model =
      m_settings.model ? *m_settings.model
                       : SpeechModelPaths::forProgram(programDir, m_settings.userModelDir, &shippedModelProblem);
  m_context = std::make_unique<RecoContext>(model, m_settings.microphone());
  connect(m_context.get(), &RecoContext::Recognition, this,
          [this](const RecoResult& result) {
            emit recognized(result.PhraseInfo().GetText(0, -1, true), result.continuesUtterance());
          });
  connect(m_context.get(), &RecoContext::FalseRecognition, this, [this] { emit falseRecognition(); });
  connect(m_context.get(), &RecoContext::engineFailed, this,
          [this](const OrvimError& error) { emit startUpFailed(error); });
  connect(m_context.get(), &RecoContext::deviceOpenFailed, this, &VoiceInput::listeningFailed);
  m_grammar = &m_context->CreateGrammar(1);
  LoadGrammar();
  // Runs even when the grammar failed to load.
  m_lastListenRequest = ListenRequest::StartUp;
  m_grammar->CmdSetRuleIdState(0, SpeechRuleState::SGDSActive);
  // Voice input works with the standard model; the user still learns that
  // the adapted one or the program's own is damaged, and why.
  if (shippedModelProblem) emit startUpFailed(*shippedModelProblem);
}

void VoiceInput::listeningFailed(const OrvimError& error) {
  if (m_lastListenRequest == ListenRequest::StartUp) {
    // The report's own part says what it means for the window.
    emit startUpFailed(OrvimError(error.number(), error.messageText() + "; voice input is off"));
    return;
  }
  // The fixed sentence guesses; the cause that follows says what happened.
  m_messages.show(std::string(kSwitchFailure) + "\n\n" + error.messageText() + ".", MsgButtons::Ok, MsgIcon::None);
  emit switchCaptionChanged(kStartVoiceCaption);
}

void VoiceInput::LoadGrammar() {
  try {
    const std::string path = m_programDir + "/g.xml";
    m_grammar->CmdLoadFromFile(path, SpeechLoadOption::SLODynamic);
    m_grammarLoaded = true;
  } catch (const OrvimError& error) {
    m_grammarLoaded = false;
    m_messages.show("Grammar fails to be loaded: " + error.messageText(), MsgButtons::Ok, MsgIcon::None);
  }
}

std::string VoiceInput::labelSwitchClick(const std::string& caption) {
  if (!m_grammarLoaded) return caption;
  try {
    if (caption.compare(0, 5, "Start") == 0) {
      m_lastListenRequest = ListenRequest::Switch;
      m_grammar->CmdSetRuleIdState(0, SpeechRuleState::SGDSActive);
      return kStopVoiceCaption;
    }
    m_grammar->CmdSetRuleIdState(0, SpeechRuleState::SGDSInactive);
    return kStartVoiceCaption;
  } catch (const OrvimError&) {
    m_messages.show(kSwitchFailure, MsgButtons::Ok, MsgIcon::None);
    return caption;
  }
}

}  // namespace orvim
