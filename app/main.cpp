// Orvim's start-up: the application, the real message boxes and settings
// store, then the main window's own start-up sequence.

#include "app/CommandLine.h"
#include "app/StartupOptions.h"
#include "app/fMain.h"
#include "platform/Desktop.h"
#include "platform/IniSettingsStore.h"
#include "platform/QtMessageBox.h"
#include "speech/UserModelFolder.h"
#include "speech/whisper/ModelCache.h"
#include "speech/whisper/WhisperEngine.h"
#include "voice/EngineChoice.h"

#include <QApplication>

#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

int main(int argc, char* argv[]) {
  // --help, --version and a wrong option print and end before anything of Qt
  // starts, so they work without a display too.
  const orvim::CommandLine line = orvim::parseCommandLine(std::vector<std::string>(argv + 1, argv + argc), ORVIM_VERSION);
  switch (line.action) {
    case orvim::CommandLine::Action::Run: break;
    case orvim::CommandLine::Action::PrintHelp:
    case orvim::CommandLine::Action::PrintVersion:
      std::fputs(line.text.c_str(), stdout);
      return line.exitCode;
    case orvim::CommandLine::Action::Refuse:
      std::fputs(line.text.c_str(), stderr);
      return line.exitCode;
  }
  // The windows are laid out in twips converted by the screen's own DPI (a
  // 125% desktop gives 12 twips per pixel and a 450 x 574 window); Qt's
  // scaling on top of that would scale everything twice.
  if (!qEnvironmentVariableIsSet("QT_ENABLE_HIGHDPI_SCALING")) qputenv("QT_ENABLE_HIGHDPI_SCALING", "0");
  QApplication app(argc, argv);
  // The name only: a display name would be appended to every window's title,
  // and the message boxes' captions must read exactly as given.
  QApplication::setApplicationName(QString::fromLatin1(orvim::kCalculatorApplicationName));
  orvim::installFontSubstitutes();

  orvim::QtMessageBox messageBox;
  orvim::IniSettingsStore settings;
  // exitProgram ends the process at once, also from inside a tray slide or a
  // message box: nothing is saved on exit and no window has a close handler.
  auto endProgram = [] {
    std::fflush(nullptr);
    std::_Exit(0);
  };
  // The environment's testing aids are read here, once, and handed down.
  const orvim::StartupOptions options = orvim::StartupOptions::fromEnvironment();
  // The speech engine: the command line over the settings.
  std::vector<std::string> arguments;
  const QStringList given = QApplication::arguments();
  for (qsizetype i = 1; i < given.size(); ++i) arguments.push_back(given[i].toStdString());
  // parseCommandLine has checked the options already.
  orvim::EngineRequest engineRequest;
  try {
    engineRequest = orvim::EngineRequest::fromArguments(
        arguments, orvim::EngineRequest::fromSettings(settings, orvim::kCalculatorApplicationName));
  } catch (const std::invalid_argument& error) {
    std::fprintf(stderr, "orvim: %s\n%s", error.what(), orvim::kCommandLineUsage);
    return 2;
  }
  orvim::VoiceInputSettings voice;
  voice.engine = orvim::chooseEngine(engineRequest, [](std::string_view repoId) {
    return orvim::whisper::findCachedModel(repoId);
  });
  // Loaded on the recogniser's worker once the window has painted itself.
  voice.makeWhisper = [name = voice.engine.whisperName](const std::string& folder) -> std::unique_ptr<orvim::SpeechEngine> {
    return std::make_unique<orvim::whisper::WhisperEngine>(folder, name);
  };
  voice.microphone = [wav = options.microphoneWav] { return orvim::makeMicrophone(wav); };
  // The model adapted to the user's voice by orvim-voice-training, when there
  // is one; read at start-up.
  voice.userModelDir = orvim::userModelDir().toStdString();
  orvim::fMain window(orvim::TwipsScale::fromScreen(options.twipsPerPixel), {messageBox, settings, endProgram, std::move(voice)});
  if (options.exitWhenShown) orvim::exitAfterFirstPaint(window);
  window.startUp();
  return QApplication::exec();
}
