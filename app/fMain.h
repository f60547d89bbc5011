#pragma once
// The calculator's main window and the program's start-up object: it holds the
// controls of the window, runs the start-up and loading sequence, wires every
// click, key, tick and recognised phrase to the calculator, the skin palette,
// the trays and voice input, and ends the program. It does no arithmetic and
// no drawing of its own.

#include "app/ArrowPairs.h"
#include "calculator/Calculator.h"
#include "calculator/PastedNumber.h"
#include "gradient/SkinPalette.h"
#include "gradient/clsGradient.h"
#include "platform/Form.h"
#include "platform/SelectionReader.h"
#include "core/MessageBox.h"
#include "core/OrvimError.h"
#include "core/SettingsStore.h"
#include "trays/TrayDock.h"
#include "voice/PhraseTarget.h"
#include "voice/VoiceInput.h"

#include <QClipboard>
#include <QTimer>

#include <array>
#include <cstdint>
#include <functional>
#include <memory>

class QMenu;
class QPushButton;

namespace orvim {

class Announcer;
class DisplayBox;
class DragStrip;
class Label;
class Shape;

// What the main window is given by whoever starts the program; tests hand in
// their own message boxes, settings and program end.
struct MainServices {
  MessageBoxService& messageBox;
  SettingsStore& settings;
  // Ends the process at once; exitProgram calls it after closing the windows.
  std::function<void()> endProgram;
  // The speech model and microphone voice input is built on.
  VoiceInputSettings voice = {};
  // The folder the grammar file "g.xml" is read from; empty means the
  // program's own directory.
  std::string programDir = {};
};

class fMain : public Form, public PhraseTarget {
  Q_OBJECT

public:
  fMain(TwipsScale scale, MainServices services);
  ~fMain() override;

  // Start-up after the window and its controls exist: the loading sequence,
  // the date line, the calculator reset, then the window shown centred.
  void startUp();

  // The actions that clicks, keys and recognised phrases run.
  void dispatchCommand(KeypadCommand command) override;
  void exitProgram() override;
  void saveColors() override;
  void toggleTrays() override;
  void setStatusText(const std::string& text) override;
  void changeSkin();
  // Starts the voice training program from beside the calculator (Ctrl+Shift+V,
  // or "Voice training…" on labelSwitch's context menu); a missing one is
  // reported in a message box.
  void startVoiceTraining();
  TrayDock& trayDock() { return m_trayDock; }

  // The state that start-up sets and other parts share.
  SkinPalette& palette() { return m_palette; }
  clsGradient& gradient() { return m_gradient; }
  std::int16_t SlideStep = 0;
  bool GrammarLoaded() const { return m_voice.grammarLoaded(); }
  VoiceInput& voiceInput() { return m_voice; }
  // Speech start, the last loading step, has run (after the first paint).
  bool voiceStartHasRun() const { return m_voiceStartRan; }

  const Calculator& calculator() const { return m_calculator; }
  // What the screen reader is told without a move of the focus: results,
  // the status line's news, the trays sliding.
  const Announcer& announcer() const { return *m_announcer; }

  // Controls, for the parts that act on them and for tests.
  DisplayBox* tResult = nullptr;
  std::array<DisplayBox*, 2> tval{};
  DisplayBox* toper = nullptr;
  std::array<QPushButton*, kKeypadCommandCount> Command1{};
  Label* labelToggle = nullptr;
  Label* labelSave = nullptr;
  Label* labelExit = nullptr;
  Label* labelSwitch = nullptr;
  Label* labelStatus = nullptr;
  Label* Label1 = nullptr;
  Shape* Shape1 = nullptr;
  Shape* Shape2 = nullptr;
  Shape* Shape3 = nullptr;
  std::array<Shape*, 3> Line1{};
  DragStrip* Image2 = nullptr;
  ArrowPairs arrows;
  // labelSwitch's context menu.
  QMenu* voiceMenu = nullptr;
  QTimer Timer1;

signals:
  void voiceStartRan();

protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  void moveEvent(QMoveEvent* event) override;

private:
  void createControls();
  void createKeypad();
  void Load();
  void shapeWindow();
  void startVoiceInput();
  void startupErrorReport(const OrvimError& error);
  void showDateTime();
  void writeDisplays();
  void loadSkinPalette();
  void paintSkin();
  void centreOnScreen();
  void connectTrays();
  // Types the number the clipboard holds on the keypad; a text that is not
  // one number changes nothing.
  void pasteNumber(QClipboard::Mode mode);
  void pasteText(QClipboard::Mode mode, const SelectionText& selection);
  void copyResult();
  // Writes the status line, cut with an ellipsis where it would run past the
  // window's right edge.
  void showStatus(const QString& text);
  // The keys or the mouse are used again after Tab moved the focus.
  void endKeyboardNavigation();
  void announceResult();
  // Tab or Shift+Tab on the last or first control of a window: the focus
  // moves on into the next open window of the program. False when the key
  // stays with the window.
  bool tabAcrossWindows(QWidget* from, bool forward);

  MainServices m_services;
  Calculator m_calculator;
  SkinPalette m_palette;
  clsGradient m_gradient;
  VoiceInput m_voice;
  bool m_voicePending = false;
  bool m_voiceStartRan = false;
  bool m_exiting = false;
  // The focus was last moved by Tab: a focus frame shows, and Enter presses
  // the focused control instead of running "=".
  bool m_keyboardNavigation = false;
  TrayDock m_trayDock;
  SelectionReader m_selectionReader{kMaxPastedTextBytes};
  Announcer* m_announcer = nullptr;
  QWidget* m_lastInTabOrder = nullptr;
  // The status line's whole text, as last announced.
  QString m_statusText = QStringLiteral("Ready to roll.");
  // The status line shows why a calculation failed; the next key or phrase
  // puts back what it showed before.
  bool m_failureShown = false;
  // The phrases of the utterance being heard, for the status line.
  std::string m_utteranceText;
  QString m_statusBeforeFailure;
};

}  // namespace orvim
