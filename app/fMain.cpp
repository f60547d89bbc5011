#include "app/fMain.h"

#include "app/KeyboardMap.h"
#include "app/SkinSettings.h"
#include "voice/PhraseInterpreter.h"
#include "calculator/Keypad.h"
#include "calculator/PastedNumber.h"
#include "platform/AccessibleRoles.h"
#include "platform/Announcer.h"
#include "platform/DisplayBox.h"
#include "platform/DragStrip.h"
#include "platform/Desktop.h"
#include "platform/Label.h"
#include "platform/PressableAccessible.h"
#include "platform/PushButton.h"
#include "platform/Shape.h"
#include "platform/WindowRegion.h"
#include "core/Numeric.h"
#include "core/SysColors.h"

#include <QApplication>
#include <QClipboard>
#include <QCloseEvent>
#include <QContextMenuEvent>
#include <QMoveEvent>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QFileInfo>
#include <QKeyEvent>
#include <QMenu>
#include <QProcess>
#include <QPushButton>
#include <QLineEdit>
#include <QScreen>
#include <QSlider>

#include <algorithm>
#include <variant>

namespace orvim {

namespace {

constexpr float kWidthTwips = 5400;
constexpr float kHeightTwips = 6885;

const QColor kDisplayBackground(255, 255, 192);
const QColor kDarkGrey(64, 64, 64);
const QColor kGrey(128, 128, 128);
const QColor kRestingGreen(0, 132, 0);
const QColor kLitGreen(132, 255, 0);

QColor toQColor(ColorValue c) { return QColor(redOf(c), greenOf(c), blueOf(c)); }

QFont windowFont() { return makeFont(QStringLiteral("MS Sans Serif"), 9.75, false); }

// Arrow pairs: place, size and direction, in the order of the Arrow enum.
struct ArrowPlace {
  Arrow arrow;
  const char* name;
  const char* accessibleName;
  double left, top, width, height;
  ArrowImage::Direction direction;
};
constexpr std::array<ArrowPlace, kArrowCount> kArrowPlaces{{
    {Arrow::Out, "cmdOut", "slide out the right tray", 5160, 2160, 165, 300, ArrowImage::Direction::Right},
    {Arrow::In, "cmdIn", "slide in the right tray", 5160, 2400, 165, 300, ArrowImage::Direction::Left},
    {Arrow::LOut, "cmdLOut", "slide out the left tray", 120, 2160, 165, 300, ArrowImage::Direction::Left},
    {Arrow::LIn, "cmdLIn", "slide in the left tray", 120, 2400, 165, 300, ArrowImage::Direction::Right},
    {Arrow::BOut, "cmdBOut", "slide out the bottom tray", 2445, 6600, 300, 165, ArrowImage::Direction::Down},
    {Arrow::BIn, "cmdBIn", "slide in the bottom tray", 2685, 6600, 300, 165, ArrowImage::Direction::Up},
    {Arrow::TOut, "cmdTOut", "slide out the top tray", 2685, 120, 300, 165, ArrowImage::Direction::Up},
    {Arrow::TIn, "cmdTIn", "slide in the top tray", 2445, 120, 300, 165, ArrowImage::Direction::Down},
}};

// What assistive technology calls each keypad button.
QString spokenName(KeypadCommand command, std::string_view caption) {
  switch (command) {
    case KeypadCommand::Plus: return QStringLiteral("plus");
    case KeypadCommand::Minus: return QStringLiteral("minus");
    case KeypadCommand::Times: return QStringLiteral("times");
    case KeypadCommand::Divide: return QStringLiteral("divided by");
    case KeypadCommand::Equals: return QStringLiteral("equals");
    case KeypadCommand::AllClear: return QStringLiteral("all clear");
    case KeypadCommand::Power: return QStringLiteral("to the power of");
    case KeypadCommand::Percent: return QStringLiteral("percent");
    case KeypadCommand::ChangeSign: return QStringLiteral("change sign");
    case KeypadCommand::Delete: return QStringLiteral("delete last digit");
    case KeypadCommand::Point: return QStringLiteral("decimal point");
    default: return QString::fromUtf8(caption.data(), static_cast<qsizetype>(caption.size()));
  }
}

// Whether the result display is read out after a command: after "=" always
// (the user asked for the result), after the other commands that compute
// ("2 + 3 *" shows 5, "%", "-/+", "del", "AC") when it changed, never after
// a digit or the point, which the screen reader already echoes as typed.
bool announcesResult(KeypadCommand command, bool resultChanged) {
  switch (command) {
    case KeypadCommand::Digit0:
    case KeypadCommand::Digit1:
    case KeypadCommand::Digit2:
    case KeypadCommand::Digit3:
    case KeypadCommand::Digit4:
    case KeypadCommand::Digit5:
    case KeypadCommand::Digit6:
    case KeypadCommand::Digit7:
    case KeypadCommand::Digit8:
    case KeypadCommand::Digit9:
    case KeypadCommand::Point: return false;
    case KeypadCommand::Equals: return true;
    case KeypadCommand::Plus:
    case KeypadCommand::Minus:
    case KeypadCommand::Times:
    case KeypadCommand::Divide:
    case KeypadCommand::AllClear:
    case KeypadCommand::Power:
    case KeypadCommand::Percent:
    case KeypadCommand::ChangeSign:
    case KeypadCommand::Delete: return resultChanged;
  }
  return false;
}

// What a screen reader calls each tray, and the side it names in an
// announcement.
QString sideName(TrayDock::Side side) {
  switch (side) {
    case TrayDock::Side::Right: return QStringLiteral("Right");
    case TrayDock::Side::Left: return QStringLiteral("Left");
    case TrayDock::Side::Bottom: return QStringLiteral("Bottom");
    case TrayDock::Side::Top: return QStringLiteral("Top");
  }
  return {};
}

TrayDock::Side sideOf(Arrow arrow) {
  switch (arrow) {
    case Arrow::Out:
    case Arrow::In: return TrayDock::Side::Right;
    case Arrow::LOut:
    case Arrow::LIn: return TrayDock::Side::Left;
    case Arrow::BOut:
    case Arrow::BIn: return TrayDock::Side::Bottom;
    case Arrow::TOut:
    case Arrow::TIn: return TrayDock::Side::Top;
  }
  return TrayDock::Side::Right;
}

constexpr std::array<TrayDock::Side, 4> kTrayOrder{TrayDock::Side::Right, TrayDock::Side::Left,
                                                   TrayDock::Side::Bottom, TrayDock::Side::Top};

// The Click of an arrow: Out arrows slide their tray out, In arrows in.
void arrowClick(TrayDock& dock, Arrow arrow) {
  switch (arrow) {
    case Arrow::Out: dock.slideOutRight(); break;
    case Arrow::In: dock.slideInRight(); break;
    case Arrow::LOut: dock.slideOutLeft(); break;
    case Arrow::LIn: dock.slideInLeft(); break;
    case Arrow::BOut: dock.slideOutBottom(); break;
    case Arrow::BIn: dock.slideInBottom(); break;
    case Arrow::TOut: dock.slideOutTop(); break;
    case Arrow::TIn: dock.slideInTop(); break;
  }
}

const char* const kStartupErrorText = "Error loading SAPI objects! Please make sure SAPI5.1 is correctly installed: ";

}  // namespace

fMain::fMain(TwipsScale scale, MainServices services)
    : Form(scale, Form::Kind::Main, QStringLiteral("Voice-Driven Calculator")),
      m_services(std::move(services)),
      m_gradient(m_services.messageBox),
      m_voice(m_services.messageBox, m_services.voice),
      m_trayDock(*this, m_palette, m_gradient, SlideStep, [this] { changeSkin(); }) {
  setObjectName(QStringLiteral("fMain"));
  setAccessibleName(QStringLiteral("Voice-Driven Calculator"));
  setFont(windowFont());
  setSizeTwips(kWidthTwips, kHeightTwips);
  createControls();
  connectTrays();
  // Typing works wherever the focus is inside this window.
  qApp->installEventFilter(this);
  Timer1.setInterval(1000);
  connect(&Timer1, &QTimer::timeout, this, &fMain::showDateTime);
}

fMain::~fMain() { qApp->removeEventFilter(this); }

void fMain::createControls() {
  const QFont bold825 = makeFont(QStringLiteral("MS Sans Serif"), 8.25, true);
  const QFont bold975 = makeFont(QStringLiteral("MS Sans Serif"), 9.75, true);

  // Arrows first, so that every other control lies above them.
  for (const ArrowPlace& place : kArrowPlaces) {
    for (int index = 0; index < 2; ++index) {
      auto* image = new ArrowImage(place.direction, index == 0 ? kRestingGreen : kLitGreen, this);
      image->setObjectName(QStringLiteral("%1(%2)").arg(QLatin1String(place.name)).arg(index));
      image->setAccessibleName(QLatin1String(place.accessibleName));
      // One arrow to the keyboard and to assistive technology: the resting
      // picture; the lit one is only its look under the mouse.
      if (index == 0) {
        image->setFocusPolicy(Qt::TabFocus);
      } else {
        hideFromAccessibility(image);
      }
      placeTwips(image, place.left, place.top, place.width, place.height);
      arrows[place.arrow][index] = image;
    }
  }

  const auto makeShape = [this](Shape::Kind kind, const char* name, double l, double t, double w, double h) {
    auto* shape = new Shape(kind, kGrey, kind == Shape::Kind::Circle ? 2 : 1, this);
    shape->setObjectName(QLatin1String(name));
    hideFromAccessibility(shape);
    placeTwips(shape, l, t, w, h);
    return shape;
  };
  const auto makeLabel = [this](const char* name, const QString& text, const QFont& font, const QColor& color,
                                double l, double t) {
    auto* label = new Label(text, font, this);
    label->setObjectName(QLatin1String(name));
    label->setTextColor(color);
    // Over the user's skin: the outline keeps the text readable on any.
    label->setOutlined(true);
    moveTwips(label, l, t);
    return label;
  };

  Shape2 = makeShape(Shape::Kind::Circle, "Shape2", 270, 315, 315, 315);
  labelToggle = makeLabel("labelToggle", QStringLiteral("T"), bold825, kDarkGrey, 360, 390);
  labelToggle->makePressable(QStringLiteral("toggle trays"));
  Shape3 = makeShape(Shape::Kind::Circle, "Shape3", 645, 315, 315, 315);
  labelSave = makeLabel("labelSave", QStringLiteral("S"), bold825, kDarkGrey, 735, 390);
  labelSave->makePressable(QStringLiteral("save colours"));

  // The three grip lines lie under the drag strip.
  Line1[2] = makeShape(Shape::Kind::HorizontalLine, "Line1(2)", 1080, 330, 3585, 15);
  Line1[0] = makeShape(Shape::Kind::HorizontalLine, "Line1(0)", 1080, 450, 3585, 15);
  Line1[1] = makeShape(Shape::Kind::HorizontalLine, "Line1(1)", 1080, 570, 3585, 15);
  Image2 = new DragStrip(this);
  Image2->setObjectName(QStringLiteral("Image2"));
  // Moved by the mouse only; the window manager moves it for the keyboard.
  hideFromAccessibility(Image2);
  placeTwips(Image2, 1065, 330, 3645, 360);

  Shape1 = makeShape(Shape::Kind::Circle, "Shape1", 4785, 330, 315, 315);
  labelExit = makeLabel("labelExit", QStringLiteral("X"), bold825, kDarkGrey, 4890, 390);
  labelExit->makePressable(QStringLiteral("exit"));
  // The rings around T, S and X show their focus, around the letter rather
  // than over it.
  for (const auto& [label, ring] : {std::pair{labelToggle, Shape2}, {labelSave, Shape3}, {labelExit, Shape1}}) {
    label->setFocusIndicator(ring);
    ring->showFocusOf(label);
  }

  tResult = new DisplayBox(QStringLiteral("0"), makeFont(QStringLiteral("MS Sans Serif"), 24, false), Qt::AlignRight,
                           DisplayBox::Border::Single, kDisplayBackground, this);
  tResult->setObjectName(QStringLiteral("tResult"));
  tResult->setAccessibleName(QStringLiteral("Result"));
  placeTwips(tResult, 210, 795, 4935, 675);
  const QFont operandFont = makeFont(QStringLiteral("MS Sans Serif"), 12, false);
  tval[0] = new DisplayBox(QStringLiteral("0"), operandFont, Qt::AlignHCenter, DisplayBox::Border::None,
                           kDisplayBackground, this);
  tval[0]->setObjectName(QStringLiteral("tval(0)"));
  tval[0]->setAccessibleName(QStringLiteral("First operand"));
  placeTwips(tval[0], 210, 1635, 1935, 405);
  toper = new DisplayBox(QString(), windowFont(), Qt::AlignHCenter, DisplayBox::Border::None, kDisplayBackground, this);
  toper->setObjectName(QStringLiteral("toper"));
  toper->setAccessibleName(QStringLiteral("Operator"));
  placeTwips(toper, 2370, 1635, 615, 405);
  tval[1] = new DisplayBox(QStringLiteral("0"), operandFont, Qt::AlignHCenter, DisplayBox::Border::None,
                           kDisplayBackground, this);
  tval[1]->setObjectName(QStringLiteral("tval(1)"));
  tval[1]->setAccessibleName(QStringLiteral("Second operand"));
  placeTwips(tval[1], 3210, 1635, 1935, 405);

  labelSwitch = makeLabel("labelSwitch", QStringLiteral("Stop Voice Recognition"), bold975, Qt::white, 2325, 2115);
  // A toggle to assistive technology: checked while voice input really
  // listens (not after a failed start, whatever the caption says); the
  // caption, what a press does, is its description.
  labelSwitch->makePressable(QStringLiteral("Voice recognition"));
  labelSwitch->setAccessibleDescription(labelSwitch->caption());
  setAccessibleChecked(labelSwitch, false);
  // Right-click: the way to the voice training program.
  voiceMenu = new QMenu(this);
  voiceMenu->setObjectName(QStringLiteral("voiceMenu"));
  voiceMenu->setAccessibleName(QStringLiteral("Voice input"));
  voiceMenu->addAction(QStringLiteral("Voice training…"), this, &fMain::startVoiceTraining)
      ->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_V));
  labelSwitch->setContextMenuPolicy(Qt::CustomContextMenu);
  connect(labelSwitch, &QWidget::customContextMenuRequested, this,
          [this](const QPoint& at) { voiceMenu->popup(labelSwitch->mapToGlobal(at)); });

  Label1 = new Label(QString(), makeFont(QStringLiteral("Comic Sans MS"), 12, true), this, Label::Sizing::Fixed);
  Label1->setObjectName(QStringLiteral("Label1"));
  Label1->setAccessibleName(QStringLiteral("Date and time"));
  Label1->setAlignment(Qt::AlignCenter);
  Label1->setTextColor(toQColor(GetSysColor(24)));
  Label1->setOutlined(true);
  makeAccessibleReadOnlyText(Label1, QAccessible::StaticText);
  placeTwips(Label1, 1560, 2490, 3495, 375);

  createKeypad();

  labelStatus = makeLabel("labelStatus", QStringLiteral("Ready to roll."), bold975, Qt::white, 465, 5970);
  labelStatus->setAccessibleName(QStringLiteral("Status"));
  makeAccessibleReadOnlyText(labelStatus, QAccessible::StatusBar);
  m_announcer = new Announcer(labelStatus);

  // Tab runs from the result display through the keypad in reading order,
  // then T, S, X, the voice switch and the arrows, on through the open trays
  // and back round to the result display. The operand and operator boxes
  // take the focus from a click only (to select and copy).
  tResult->setFocusPolicy(Qt::StrongFocus);
  for (DisplayBox* box : {tval[0], toper, tval[1]}) box->setFocusPolicy(Qt::ClickFocus);
  std::vector<const KeypadKey*> readingOrder;
  for (const KeypadKey& key : kKeypad) readingOrder.push_back(&key);
  std::stable_sort(readingOrder.begin(), readingOrder.end(), [](const KeypadKey* a, const KeypadKey* b) {
    return a->top != b->top ? a->top < b->top : a->left < b->left;
  });
  QWidget* previous = tResult;
  for (const KeypadKey* key : readingOrder) {
    QWidget* button = Command1[static_cast<std::size_t>(key->command)];
    setTabOrder(previous, button);
    previous = button;
  }
  for (QWidget* label : {labelToggle, labelSave, labelExit, labelSwitch}) {
    setTabOrder(previous, label);
    previous = label;
  }
  for (const ArrowPlace& place : kArrowPlaces) {
    setTabOrder(previous, arrows[place.arrow][0]);
    previous = arrows[place.arrow][0];
  }
  m_lastInTabOrder = previous;

  connect(labelExit, &Label::clicked, this, &fMain::exitProgram);
  connect(labelSwitch, &Label::clicked, this, [this] {
    const bool wasListening = m_voice.listening();
    labelSwitch->setCaption(QString::fromStdString(m_voice.labelSwitchClick(labelSwitch->caption().toStdString())));
    if (m_voice.listening() != wasListening) {
      m_announcer->say(m_voice.listening() ? QStringLiteral("Voice recognition on")
                                           : QStringLiteral("Voice recognition off"),
                       Announcer::Politeness::Polite);
    }
  });
  connect(labelSwitch, &Label::captionChanged, labelSwitch, &QWidget::setAccessibleDescription);
  connect(&m_voice, &VoiceInput::listeningChanged, this,
          [this](bool listening) { setAccessibleChecked(labelSwitch, listening); });
  connect(&m_voice, &VoiceInput::recognized, this, [this](const std::string& phraseText, bool continuesUtterance) {
    // Phrases said in one breath show together, in order.
    if (continuesUtterance && !m_utteranceText.empty() && !phraseText.empty()) {
      m_utteranceText += " " + phraseText;
    } else {
      m_utteranceText = phraseText;
    }
    RC_Recognition(phraseText, *this, m_utteranceText);
  });
  connect(&m_voice, &VoiceInput::falseRecognition, this, [] { RC_FalseRecognition(); });
  // Start-up failures that voice input finds after its start-up steps
  // returned (the microphone is opened, and the recogniser set up, in the
  // background).
  connect(&m_voice, &VoiceInput::startUpFailed, this, &fMain::startupErrorReport);
  connect(&m_voice, &VoiceInput::switchCaptionChanged, this,
          [this](const std::string& caption) { labelSwitch->setCaption(QString::fromStdString(caption)); });
  // Voice runs on another engine than the one asked for: the status line
  // says which and why (cut to its width; whole in its tooltip).
  connect(&m_voice, &VoiceInput::engineLoaded, this, [this](const std::string&, const std::string& notice) {
    if (notice.empty()) return;
    setStatusText(notice);
    labelStatus->setToolTip(QString::fromStdString(notice));
  });
  connect(labelSave, &Label::clicked, this, &fMain::saveColors);
}

void fMain::createKeypad() {
  const QFont keyFont = makeFont(QStringLiteral("MS Sans Serif"), 18, false);
  for (const KeypadKey& key : kKeypad) {
    const int index = static_cast<int>(key.command);
    auto* button = new PushButton(QString::fromUtf8(key.caption.data(), static_cast<qsizetype>(key.caption.size())), this);
    button->setObjectName(QStringLiteral("Command1(%1)").arg(index));
    button->setAccessibleName(spokenName(key.command, key.caption));
    button->setFont(keyFont);
    button->setFocusPolicy(Qt::StrongFocus);
    placeTwips(button, key.left, key.top, 1095, 495);
    connect(button, &QPushButton::clicked, this, [this, command = key.command] { dispatchCommand(command); });
    Command1[index] = button;
  }
}

// Arrows slide their trays and light up under the mouse; the window's own
// surface puts them all back to rest. A mouse move over the drag strip
// re-docks the open trays, and every paint of the window shows them again.
void fMain::connectTrays() {
  for (const ArrowPlace& place : kArrowPlaces) {
    const Arrow arrow = place.arrow;
    for (ArrowImage* image : arrows[arrow]) {
      connect(image, &ArrowImage::clicked, this, [this, arrow] {
        arrowClick(m_trayDock, arrow);
        const TrayDock::Side side = sideOf(arrow);
        m_announcer->say(sideName(side) + (m_trayDock.isOpen(side) ? QStringLiteral(" tray out")
                                                                    : QStringLiteral(" tray in")),
                         Announcer::Politeness::Polite);
      });
      connect(image, &ArrowImage::mouseMoved, this, [this, arrow] { arrows.highlight(arrow); });
    }
  }
  connect(this, &Form::surfaceMouseMoved, this, [this] { arrows.resetHighlights(); });
  connect(Image2, &DragStrip::mouseMoved, this, [this] { m_trayDock.reDock(); });
  connect(&m_selectionReader, &SelectionReader::finished, this, &fMain::pasteText);
  connect(this, &Form::painted, this, [this] { m_trayDock.reShow(); });
  connect(this, &Form::painted, this, [this] {
    if (!m_voicePending) return;
    m_voicePending = false;
    QMetaObject::invokeMethod(this, &fMain::startVoiceInput, Qt::QueuedConnection);
  });
  connect(labelToggle, &Label::clicked, this, &fMain::toggleTrays);
}

void fMain::startUp() {
  Load();
  showDateTime();
  m_calculator.init();
  centreOnScreen();
  // The window opens with the focus on the result display, where keys and
  // Space change nothing unseen; the first Tab reaches "AC".
  tResult->setFocus(Qt::OtherFocusReason);
  show();
}

void fMain::Load() {
  Shape1->raise();
  // The trays stay usable even when loading stops early.
  SlideStep = 60;
  try {
    shapeWindow();
    loadSkinPalette();
    paintSkin();
    arrows.rest();
    m_trayDock.resetFlags();
    SlideStep = 60;
    // Voice input starts as soon as the window has painted itself once.
    m_voicePending = true;
  } catch (const OrvimError& error) {
    startupErrorReport(error);
  }
  Timer1.start();
}

void fMain::shapeWindow() {
  // The window and its displays get rounded corners, the buttons too, their
  // regions starting one pixel in from the top and left edges.
  struct Shaped {
    QWidget* element;
    int from;
    int ellipse;
  };
  std::vector<Shaped> shaped{{this, 0, 99}, {tResult, 0, 30}, {tval[0], 0, 15}, {tval[1], 0, 15}, {toper, 0, 15}};
  for (QPushButton* button : Command1) shaped.push_back({button, 1, 25});
  for (const Shaped& s : shaped) {
    const int w = toInt16(s.element->width());
    const int h = toInt16(s.element->height());
    SetWindowRgn(s.element, CreateRoundRectRgn(s.from, s.from, w, h, s.ellipse, s.ellipse), true);
  }
}

// The last loading step, speech start, runs right after the window's first
// paint: loading the recogniser takes longer than everything else together,
// and the window should not wait for it. Its failures still get the start-up
// report, over the open window.
void fMain::startVoiceInput() {
  try {
    const std::string programDir =
        m_services.programDir.empty() ? programDirectory().toStdString() : m_services.programDir;
    m_voice.startUp(programDir);
  } catch (const OrvimError& error) {
    startupErrorReport(error);
  }
  m_voiceStartRan = true;
  emit voiceStartRan();
}

void fMain::startupErrorReport(const OrvimError& error) {
  m_services.messageBox.show(kStartupErrorText + error.messageText(), MsgButtons::Ok, MsgIcon::Critical);
}

void fMain::showDateTime() { Label1->setCaption(generalDateTimeText()); }

void fMain::centreOnScreen() {
  const QScreen* screen = QGuiApplication::primaryScreen();
  if (screen == nullptr) return;
  const QRect area = screen->availableGeometry();
  const QPoint corner = area.center() - QPoint(width() / 2, height() / 2);
  setPositionTwips(static_cast<float>(scale().toTwipsX(corner.x())), static_cast<float>(scale().toTwipsY(corner.y())));
}

// "1 / 0 =" shows 0 and "Division by zero is undefined" on the status line
// until the next key, which puts the earlier status back.
void fMain::dispatchCommand(KeypadCommand command) {
  const QString before = tResult->text();
  m_calculator.dispatchCommand(command);
  writeDisplays();
  const std::string failure = m_calculator.failureText();
  if (!failure.empty()) {
    if (!m_failureShown) m_statusBeforeFailure = m_statusText;
    m_failureShown = true;
    showStatus(QString::fromStdString(failure));
  } else if (m_failureShown) {
    m_failureShown = false;
    showStatus(m_statusBeforeFailure);
  }
  if (announcesResult(command, tResult->text() != before)) announceResult();
}

// The result display, read out once this pass of events is over: a phrase's
// commands, or a pasted number's digits, end in one announcement.
void fMain::announceResult() { m_announcer->say(tResult->text(), Announcer::Politeness::Assertive); }

void fMain::writeDisplays() {
  const DisplayTexts& texts = m_calculator.displays();
  tResult->setDisplayText(QString::fromStdString(texts.tResult));
  tval[0]->setDisplayText(QString::fromStdString(texts.tval0));
  tval[1]->setDisplayText(QString::fromStdString(texts.tval1));
  toper->setDisplayText(QString::fromStdString(texts.toper));
}

// "T" and the spoken "toggle": all four trays in when all are open, else
// every closed one out.
void fMain::toggleTrays() {
  m_trayDock.toggleTrays();
  int open = 0;
  for (TrayDock::Side side : kTrayOrder) open += m_trayDock.isOpen(side) != 0 ? 1 : 0;
  if (open == 0) {
    m_announcer->say(QStringLiteral("Skin trays in"), Announcer::Politeness::Polite);
  } else {
    m_announcer->say(open == 4 ? QStringLiteral("Skin trays out") : QStringLiteral("%1 skin trays out").arg(open),
                     Announcer::Politeness::Polite);
  }
}

// Tab from the last control of the main window goes on into the first open
// tray, Tab from a tray's last control into the next open tray or back to the
// main window; Shift+Tab the other way round. Within a window Tab is Qt's.
bool fMain::tabAcrossWindows(QWidget* from, bool forward) {
  std::vector<QWidget*> windows{this};
  for (TrayDock::Side side : kTrayOrder) {
    SkinTray* tray = m_trayDock.tray(side);
    if (tray != nullptr && m_trayDock.isOpen(side) != 0 && tray->isVisible()) windows.push_back(tray);
  }
  const auto firstOf = [this](QWidget* window) -> QWidget* {
    if (window == this) return tResult;
    return static_cast<SkinTray*>(window)->slider(0);
  };
  const auto lastOf = [this](QWidget* window) -> QWidget* {
    if (window == this) return m_lastInTabOrder;
    return static_cast<SkinTray*>(window)->text(SkinTray::kRows - 1);
  };
  const auto at = std::find(windows.begin(), windows.end(), from->window());
  if (at == windows.end()) return false;
  if (from != (forward ? lastOf(*at) : firstOf(*at))) return false;
  const auto count = static_cast<std::ptrdiff_t>(windows.size());
  const std::ptrdiff_t here = at - windows.begin();
  QWidget* next = windows[static_cast<std::size_t>((here + (forward ? 1 : count - 1)) % count)];
  QWidget* target = forward ? firstOf(next) : lastOf(next);
  // The focus lands there once the window manager has made the window
  // active; the focus ring shows as after any Tab.
  target->setFocus(forward ? Qt::TabFocusReason : Qt::BacktabFocusReason);
  if (next != from->window()) {
    next->setAttribute(Qt::WA_KeyboardFocusChange);
    next->raise();
    next->activateWindow();
  }
  return true;
}

void fMain::startVoiceTraining() {
  const QString folder =
      m_services.programDir.empty() ? programDirectory() : QString::fromStdString(m_services.programDir);
  const QString program = folder + QStringLiteral("/orvim-voice-training");
  const QFileInfo info(program);
  if (!info.isFile() || !info.isExecutable()) {
    m_services.messageBox.show("The voice training program is not installed: " + program.toStdString() +
                                   " is missing.",
                               MsgButtons::Ok, MsgIcon::Exclamation);
    return;
  }
  // Started on its own, without a shell: it outlives the calculator, and the
  // calculator does not wait for it.
  if (!QProcess::startDetached(program, {}, folder)) {
    m_services.messageBox.show("The voice training program could not be started: " + program.toStdString(),
                               MsgButtons::Ok, MsgIcon::Exclamation);
  }
}

void fMain::setStatusText(const std::string& text) {
  m_failureShown = false;
  showStatus(QString::fromStdString(text));
}

void fMain::showStatus(const QString& text) {
  const int room = width() - labelStatus->x() - labelStatus->x() / 2;
  labelStatus->setCaption(QFontMetrics(labelStatus->font()).elidedText(text, Qt::ElideRight, room));
  // What was heard, and the other news of the status line, is said whole
  // (the line itself may be cut short), after the result rather than
  // cutting it off.
  if (text == m_statusText) return;
  m_statusText = text;
  m_announcer->say(text, Announcer::Politeness::Polite, QStringLiteral("status"));
}

void fMain::exitProgram() {
  if (m_exiting) return;
  m_exiting = true;
  qApp->removeEventFilter(this);
  m_trayDock.closeAll();
  const QWidgetList windows = QApplication::topLevelWidgets();
  for (QWidget* window : windows) {
    if (window != this) window->close();
  }
  close();
  m_services.endProgram();
}

// Closing the window from the desktop (the window manager's close, Alt+F4)
// ends the program as "X" does, trays included.
void fMain::closeEvent(QCloseEvent* event) {
  event->accept();
  exitProgram();
}

// However the window moved (its grip, the window manager's Alt+drag or
// keyboard move), the open trays stay docked beside it.
void fMain::moveEvent(QMoveEvent* event) {
  Form::moveEvent(event);
  m_trayDock.followMainWindow();
}

void fMain::loadSkinPalette() {
  m_palette.setDefaults();
  // A settings file that is not read leaves the defaults; loading goes on.
  const std::string refusal = loadSkinSettings(m_services.settings, m_palette);
  if (!refusal.empty()) {
    m_services.messageBox.show("The skin colours could not be loaded: " + refusal + "; the default colours are used.",
                               MsgButtons::Ok, MsgIcon::Exclamation);
  }
}

void fMain::paintSkin() { orvim::paintSkin(m_gradient, m_palette, widthTwips(), this); }

void fMain::changeSkin() {
  paintSkin();
  refresh();
  bringToFront();
}

void fMain::saveColors() {
  if (m_services.messageBox.show("You are you wannt save current colors?", MsgButtons::YesNo, MsgIcon::None,
                                 "You sure?") != MsgResult::Yes) {
    return;
  }
  setStatusText("Saving skin configurations...");
  try {
    saveSkinSettings(m_services.settings, m_palette);
    setStatusText("Skin configurations saved.");
  } catch (const OrvimError& error) {
    setStatusText("Skin configurations not saved.");
    m_services.messageBox.show("The skin colours could not be saved: " + error.messageText(), MsgButtons::Ok,
                               MsgIcon::Exclamation);
  }
}

// The selection is read in the background (an owner that never answers, or
// megabytes of text, must not freeze the window); its number is typed when
// the text arrives.
void fMain::pasteNumber(QClipboard::Mode mode) { m_selectionReader.read(mode); }

void fMain::pasteText(QClipboard::Mode mode, const SelectionText& selection) {
  const QString holder = mode == QClipboard::Selection ? QStringLiteral("The selection holds no number: ")
                                                        : QStringLiteral("The clipboard holds no number: ");
  switch (selection.kind) {
    case SelectionText::Kind::Text: break;
    case SelectionText::Kind::Empty: setStatusText((holder + QStringLiteral("it is empty")).toStdString()); return;
    case SelectionText::Kind::TimedOut:
      setStatusText(mode == QClipboard::Selection ? "The selection did not answer; nothing pasted"
                                                  : "The clipboard did not answer; nothing pasted");
      return;
    case SelectionText::Kind::TooLong:
      setStatusText((holder + (selection.bytes > 0 ? QStringLiteral("too long (%1 characters)").arg(selection.bytes)
                                                   : QStringLiteral("too long for the display")))
                        .toStdString());
      return;
  }
  const QString text = selection.text;
  const PastedNumber pasted = readPastedNumber(text.toStdString());
  if (const auto* typed = std::get_if<PastedKeys>(&pasted)) {
    for (KeypadCommand command : typed->keys) dispatchCommand(command);
    // A pasted number was not typed key by key: nothing echoed it.
    announceResult();
  } else if (const auto* operand = std::get_if<PastedOperand>(&pasted)) {
    m_calculator.enterOperandText(operand->text);
    writeDisplays();
    if (m_failureShown) setStatusText(m_statusBeforeFailure.toStdString());
    announceResult();
  } else {
    // Nothing changes but the status line, which says why.
    const std::string reason = std::get<PasteRefusal>(pasted).reason;
    const QString shown = reason == "not a number" ? text.simplified() : QString::fromStdString(reason);
    setStatusText((holder + (shown.isEmpty() ? QStringLiteral("it is empty") : shown)).toStdString());
  }
}

void fMain::copyResult() { QGuiApplication::clipboard()->setText(tResult->text()); }

void fMain::endKeyboardNavigation() {
  if (!m_keyboardNavigation) return;
  m_keyboardNavigation = false;
  // Hides the focus frame again: the keys and the mouse are in use, and
  // Enter runs "=" once more.
  setAttribute(Qt::WA_KeyboardFocusChange, false);
  if (QWidget* focused = focusWidget()) focused->update();
  for (Shape* ring : {Shape1, Shape2, Shape3}) ring->update();
}

bool fMain::eventFilter(QObject* watched, QEvent* event) {
  auto* widget = qobject_cast<QWidget*>(watched);
  if (widget == nullptr) return false;
  switch (event->type()) {
    case QEvent::FocusIn: {
      const Qt::FocusReason reason = static_cast<QFocusEvent*>(event)->reason();
      if (widget->window() == this && (reason == Qt::TabFocusReason || reason == Qt::BacktabFocusReason)) {
        m_keyboardNavigation = true;
      }
      return false;
    }
    case QEvent::MouseButtonPress:
      if (widget->window() == this) endKeyboardNavigation();
      // A middle click on the result display pastes, as in a text field.
      if (watched == tResult && static_cast<QMouseEvent*>(event)->button() == Qt::MiddleButton) return true;
      return false;
    case QEvent::ContextMenu:
      // The menu of a right click opens on the release (below): opened on the
      // press, as X delivers the request, the release that follows at once
      // could land on its entry and choose it, and under a window manager
      // close it again. The menu key's request opens it as usual.
      return watched == labelSwitch && static_cast<QContextMenuEvent*>(event)->reason() == QContextMenuEvent::Mouse;
    case QEvent::MouseButtonRelease:
      if (watched == labelSwitch && static_cast<QMouseEvent*>(event)->button() == Qt::RightButton) {
        voiceMenu->popup(static_cast<QMouseEvent*>(event)->globalPosition().toPoint());
        return true;
      }
      if (watched == tResult && static_cast<QMouseEvent*>(event)->button() == Qt::MiddleButton) {
        // The primary selection, as X programs paste it.
        pasteNumber(QGuiApplication::clipboard()->supportsSelection() ? QClipboard::Selection
                                                                      : QClipboard::Clipboard);
        return true;
      }
      return false;
    case QEvent::KeyPress: break;
    default: return false;
  }
  auto* key = static_cast<QKeyEvent*>(event);
  QWidget* window = widget->window();
  const Qt::KeyboardModifiers modifiers = key->modifiers() & ~Qt::KeypadModifier;

  // The window commands work in every window of the program (not inside a
  // message box, which keeps its own keys).
  if (window == this || qobject_cast<Form*>(window) != nullptr) {
    if ((key->key() == Qt::Key_Tab && modifiers == Qt::NoModifier) ||
        key->key() == Qt::Key_Backtab || (key->key() == Qt::Key_Tab && modifiers == Qt::ShiftModifier)) {
      if (tabAcrossWindows(widget, key->key() == Qt::Key_Tab && modifiers == Qt::NoModifier)) return true;
    }
    if (modifiers == Qt::ControlModifier) {
      switch (key->key()) {
        case Qt::Key_Q: exitProgram(); return true;
        case Qt::Key_T: toggleTrays(); return true;
        case Qt::Key_S: saveColors(); return true;
        default: break;
      }
    }
    if (modifiers == (Qt::ControlModifier | Qt::ShiftModifier) && key->key() == Qt::Key_V) {
      startVoiceTraining();
      return true;
    }
  }
  if (window != this) return false;

  if (key->matches(QKeySequence::Paste)) {
    pasteNumber(QClipboard::Clipboard);
    return true;
  }
  if (key->matches(QKeySequence::Copy)) {
    // A selection in a display is copied by the display itself.
    auto* box = qobject_cast<QLineEdit*>(widget);
    if (box != nullptr && box->hasSelectedText()) return false;
    copyResult();
    return true;
  }
  // Other shortcuts with Ctrl or Alt (select all) stay with the control.
  if (modifiers & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)) return false;

  // Enter presses the button or label that Tab moved to; otherwise it is "=".
  if (m_keyboardNavigation && (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter)) {
    if (auto* button = qobject_cast<QPushButton*>(widget)) {
      if (!key->isAutoRepeat()) button->click();
      return true;
    }
    if (auto* label = qobject_cast<Label*>(widget); label != nullptr && label->isPressable()) return false;
  }
  const std::optional<KeypadCommand> command = keypadCommandForKey(key->key());
  if (!command) return false;
  endKeyboardNavigation();
  dispatchCommand(*command);
  return true;
}

}  // namespace orvim
