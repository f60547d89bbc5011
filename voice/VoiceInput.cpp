#include "voice/VoiceInput.h"

#include <algorithm>
#include <vector>

#include "core/OrvimError.h"
#include "speech/PulseAudioSource.h"
#include "speech/RecoContext.h"
#include "speech/WavFileSource.h"
#include "speech/pocketsphinx/PocketSphinxEngine.h"
#include "speech/pocketsphinx/RecognitionEngine.h"

namespace orvim {

std::unique_ptr<AudioSource> makeMicrophone(const std::string& wavPath) {
  if (!wavPath.empty()) return std::make_unique<WavFileSource>(wavPath, WavPacing::RealTime);
  return std::make_unique<PulseAudioSource>();
}

VoiceInput::VoiceInput(MessageBoxService& messages, VoiceInputSettings settings, QObject* parent)
    : QObject(parent), m_messages(messages), m_settings(std::move(settings)) {}

VoiceInput::~VoiceInput() = default;

SpeechModelPaths VoiceInput::pocketSphinxModel() const {
  return m_loaderState ? m_loaderState->pocketSphinxModel() : SpeechModelPaths{};
}

namespace {

// PocketSphinx on the model, tried in a child process first: the decoder's
// library ends the process on some files no check here foresees.
std::unique_ptr<SpeechEngine> pocketSphinxTriedFirst(const SpeechModelPaths& model) {
  if (const auto ended = RecognitionEngine::libraryEndsLoading(model)) {
    throw OrvimError(toInt(ErrorNumber::EngineFailed), "The speech recogniser failed: " + *ended);
  }
  return std::make_unique<PocketSphinxEngine>(model);
}

// PocketSphinx on the model in use, or, should the decoder refuse it, on the
// first of the fallbacks that loads, which is then the model in use; what
// was refused goes into *replaced. Raises the first model's error when none
// loads.
std::unique_ptr<SpeechEngine> loadPocketSphinx(VoiceInput::LoaderState& state,
                                               const std::vector<SpeechModelPaths>& fallbacks,
                                               std::optional<OrvimError>* replaced) {
  const SpeechModelPaths first = state.pocketSphinxModel();
  std::exception_ptr firstFailure;
  try {
    return pocketSphinxTriedFirst(first);
  } catch (...) {
    firstFailure = std::current_exception();
  }
  // The files passed their checks, yet the decoder refused them (a front
  // end or sample rate it cannot set up, Gaussians of another model).
  OrvimError refused(toInt(ErrorNumber::EngineFailed), "The speech recogniser failed");
  try {
    std::rethrow_exception(firstFailure);
  } catch (const OrvimError& error) {
    refused = error;
  } catch (const std::exception& error) {
    refused = OrvimError(toInt(ErrorNumber::EngineFailed), std::string("The speech recogniser failed: ") + error.what());
  } catch (...) {
  }
  for (const SpeechModelPaths& fallback : fallbacks) {
    std::unique_ptr<SpeechEngine> engine;
    try {
      engine = pocketSphinxTriedFirst(fallback);  // checks the files first
    } catch (...) {
      continue;
    }
    state.setPocketSphinxModel(fallback);
    *replaced = OrvimError(refused.number(),
                           refused.messageText() + "; the model of " + fallback.acousticModelDir + " is used instead");
    return engine;
  }
  std::rethrow_exception(firstFailure);
}

// Loads the engine the settings ask for, PocketSphinx in Whisper's place
// when its model cannot be used. Runs on the recogniser's worker, each time
// listening starts: a model found unusable is not tried again, and the user
// is told only the first time.
EngineLoader engineLoader(std::shared_ptr<VoiceInput::LoaderState> state, std::vector<SpeechModelPaths> fallbacks,
                          const VoiceInputSettings& settings) {
  EngineLoader loader;
  loader.dictionaryPath = state->pocketSphinxModel().dictionaryPath;
  loader.load = [state, fallbacks = std::move(fallbacks), choice = settings.engine,
                 makeWhisper = settings.makeWhisper] {
    LoadedEngine loaded;
    std::string reason = choice.fallbackReason;
    if (choice.engine == EngineChoice::Engine::Whisper && !state->whisperRefused) {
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
    loaded.engine = loadPocketSphinx(*state, fallbacks, &loaded.modelReplaced);
    if (!reason.empty() && !state->toldWhy) loaded.notice = pocketSphinxNotice(reason);
    state->toldWhy = true;
    state->whisperRefused = true;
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
  const SpeechModelPaths model =
      m_settings.model ? *m_settings.model
                       : SpeechModelPaths::forProgram(programDir, m_settings.userModelDir, &shippedModelProblem);
  // PocketSphinx stands in whenever Whisper cannot run, so its model must be
  // there whichever engine is asked for (OrvimError ModelMissing or
  // ModelDamaged otherwise: the start-up report).
  model.check();
  // Should the recogniser refuse the chosen model, the standard one (the
  // program's own, else Debian's) takes its place.
  std::vector<SpeechModelPaths> fallbacks;
  if (!m_settings.model) {
    for (const SpeechModelPaths& standard : {SpeechModelPaths::forProgram(programDir), SpeechModelPaths::debianDefault()}) {
      const bool known = standard.acousticModelDir == model.acousticModelDir ||
                         std::any_of(fallbacks.begin(), fallbacks.end(), [&](const SpeechModelPaths& f) {
                           return f.acousticModelDir == standard.acousticModelDir;
                         });
      if (!known) fallbacks.push_back(standard);
    }
  }
  m_loaderState = std::make_shared<LoaderState>(model);
  auto context = std::make_unique<RecoContext>(engineLoader(m_loaderState, std::move(fallbacks), m_settings),
                                               m_settings.microphone());
  connect(context.get(), &RecoContext::Recognition, this,
          [this](const RecoResult& result) {
            emit recognized(result.PhraseInfo().GetText(0, -1, true), result.continuesUtterance());
          });
  connect(context.get(), &RecoContext::FalseRecognition, this, [this] { emit falseRecognition(); });
  connect(context.get(), &RecoContext::engineFailed, this,
          [this](const OrvimError& error) {
            setListening(false);
            emit startUpFailed(error);
          });
  connect(context.get(), &RecoContext::modelReplaced, this,
          [this](const OrvimError& error) { emit startUpFailed(error); });
  connect(context.get(), &RecoContext::deviceOpenFailed, this, &VoiceInput::listeningFailed);
  connect(context.get(), &RecoContext::deviceLost, this, [this](const OrvimError& error) {
    m_messages.show("Voice input stopped: " + error.messageText() + ". Listening resumes by itself when the sound "
                    "input is back.",
                    MsgButtons::Ok, MsgIcon::None);
  });
  connect(context.get(), &RecoContext::engineReady, this, &VoiceInput::engineLoaded);
  m_context = std::move(context);
  m_grammar = &m_context->CreateGrammar(1);
  LoadGrammar();
  // Runs even when the grammar failed to load.
  m_lastListenRequest = ListenRequest::StartUp;
  m_grammar->CmdSetRuleIdState(0, SpeechRuleState::SGDSActive);
  setListening(m_grammarLoaded);
  // Voice input works with the standard model; the user still learns that
  // the adapted one or the program's own is damaged, and why.
  if (shippedModelProblem) emit startUpFailed(*shippedModelProblem);
}

void VoiceInput::setListening(bool listening) {
  if (listening == m_listening) return;
  m_listening = listening;
  emit listeningChanged(listening);
}

void VoiceInput::listeningFailed(const OrvimError& error) {
  setListening(false);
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
      setListening(true);
      return kStopVoiceCaption;
    }
    m_grammar->CmdSetRuleIdState(0, SpeechRuleState::SGDSInactive);
    setListening(false);
    return kStartVoiceCaption;
  } catch (const OrvimError&) {
    m_messages.show(kSwitchFailure, MsgButtons::Ok, MsgIcon::None);
    return caption;
  }
}

}  // namespace orvim
