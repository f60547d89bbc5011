#include "voice/VoiceInput.h"

#include "core/OrvimError.h"
#include "speech/PulseAudioSource.h"
#include "speech/RecoContext.h"
#include "speech/WavFileSource.h"
#include "speech/pocketsphinx/PocketSphinxEngine.h"

namespace orvim {

std::unique_ptr<AudioSource> makeMicrophone(const std::string& wavPath) {
  if (!wavPath.empty()) return std::make_unique<WavFileSource>(wavPath, WavPacing::RealTime);
  return std::make_unique<PulseAudioSource>();
}

VoiceInput::VoiceInput(MessageBoxService& messages, VoiceInputSettings settings, QObject* parent)
    : QObject(parent), m_messages(messages), m_settings(std::move(settings)) {}

VoiceInput::~VoiceInput() = default;

namespace {

// Loads the engine the settings ask for, PocketSphinx in Whisper's place
// when its model cannot be used. Runs on the recogniser's worker.
EngineLoader engineLoader(const SpeechModelPaths& pocketSphinx, const VoiceInputSettings& settings) {
  EngineLoader loader;
  loader.dictionaryPath = pocketSphinx.dictionaryPath;
  loader.load = [pocketSphinx, choice = settings.engine, makeWhisper = settings.makeWhisper] {
    LoadedEngine loaded;
    std::string reason = choice.fallbackReason;
    if (choice.engine == EngineChoice::Engine::Whisper) {
      if (!makeWhisper) {
        reason = "this build of the program has no Whisper engine";
      } else {
        try {
          loaded.engine = makeWhisper(choice.whisperFolder);
          return loaded;
        } catch (const std::bad_alloc&) {
          reason = "there is not enough memory for the Whisper model " + choice.whisperName;
        } catch (const std::exception& error) {
          // whisper::ModelError names the file and what is wrong with it.
          reason = "the Whisper model " + choice.whisperName + " cannot be used: " + error.what();
        }
      }
    }
    loaded.engine = std::make_unique<PocketSphinxEngine>(pocketSphinx);
    if (!reason.empty()) loaded.notice = pocketSphinxNotice(reason);
    return loaded;
  };
  return loader;
}

const char* const kSwitchFailure =
    "Failed to activate the grammar. It is possible that your audio device is used by other application.";
}  // namespace

void VoiceInput::startUp(const std::string& programDir) {
  m_programDir = programDir;
  std::optional<OrvimError> shippedModelProblem;
  m_pocketSphinxModel =
      m_settings.model ? *m_settings.model
                       : SpeechModelPaths::forProgram(programDir, m_settings.userModelDir, &shippedModelProblem);
  // PocketSphinx stands in whenever Whisper cannot run, so its model must be
  // there whichever engine is asked for (OrvimError ModelMissing or
  // ModelDamaged otherwise: the start-up report).
  m_pocketSphinxModel.check();
  auto context = std::make_unique<RecoContext>(engineLoader(m_pocketSphinxModel, m_settings), m_settings.microphone());
  connect(context.get(), &RecoContext::Recognition, this,
          [this](const RecoResult& result) { emit recognized(result.PhraseInfo().GetText(0, -1, true)); });
  connect(context.get(), &RecoContext::FalseRecognition, this, [this] { emit falseRecognition(); });
  connect(context.get(), &RecoContext::engineFailed, this,
          [this](const OrvimError& error) { emit startUpFailed(error); });
  connect(context.get(), &RecoContext::deviceOpenFailed, this, &VoiceInput::listeningFailed);
  connect(context.get(), &RecoContext::engineReady, this, &VoiceInput::engineLoaded);
  m_context = std::move(context);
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
    emit startUpFailed(error);
    return;
  }
  m_messages.show(kSwitchFailure, MsgButtons::Ok, MsgIcon::None);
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
