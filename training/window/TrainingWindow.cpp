/*
 * Runs the training session: it shows one phrase at a time, records it, judges the take, stores
 * it, and turns the stored takes into an adapted voice model. Recorder, player, recogniser check
 * and adaptation report back through signals, whose handlers set the verdict or step text and
 * mostly end in updateControls(), which derives the buttons from the present state. m_index names
 * the phrase that a finished recording is filed under, so it must not change while one runs.
 * m_pendingTicket names the one check whose answer still counts, with 0 for none.
 */
#include "training/window/TrainingWindow.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QFileInfo>
#include <QFrame>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QProgressBar>
#include <QShowEvent>
#include <QTimer>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>
#include <sstream>

#include "core/OrvimError.h"
#include "platform/AccessibleRoles.h"
#include "platform/Announcer.h"
#include "speech/WavFileSource.h"
#include "training/Adaptation.h"
#include "training/TakeCheck.h"
#include "training/TrainingPhrases.h"
#include "training/UserModel.h"
#include "training/window/HeardCheck.h"
#include "training/window/LevelMeter.h"
#include "training/window/TakePlayer.h"
#include "training/window/TakeStore.h"
#include "voice/VoiceInput.h"

namespace orvim {

namespace {

// Words are what whitespace separates, so repeated spaces add nothing: "two  plus two" counts 3
// and an empty phrase 0. recordingFinished() passes the count to checkTake().
int wordCount(const std::string& phrase) {
  std::istringstream words(phrase);
  int n = 0;
  for (std::string word; words >> word;) ++n;
  return n;
}

// The text is escaped because the result is HTML: a message with "<" in it would otherwise lose
// words. Both values go into one arg() call, so a "%1" or "%2" inside the colour or text is not
// taken for a placeholder.
QString coloured(const QString& colour, const QString& text) {
  return QStringLiteral("<span style=\"color:%1\">%2</span>").arg(colour, text.toHtmlEscaped());
}

// The model the calculator decodes with today: the user's when it is
// complete and valid, else the standard one (a damaged user's model is the
// model status line's to report).
SpeechModelPaths modelInUse(const std::string& programDir) {
  std::optional<OrvimError> problem;
  return SpeechModelPaths::forProgram(programDir, userModelDir().toStdString(), &problem);
}

}  // namespace

TrainingWindow::TrainingWindow(TrainingWindowSettings settings, QWidget* parent)
    : QWidget(parent), m_settings(std::move(settings)) {
  // Settings left empty get the program's defaults here, before anything below reads them, so a
  // caller needs to fill in only what differs.
  if (m_settings.takesDir.isEmpty()) m_settings.takesDir = userTakesDir();
  if (m_settings.phrases.empty()) m_settings.phrases = trainingPhrases();
  if (!m_settings.microphone) m_settings.microphone = [] { return makeMicrophone({}); };
  if (m_settings.programDir.empty()) m_settings.programDir = QCoreApplication::applicationDirPath().toStdString();

  // The order matters: buildLayout() reads the phrase count from the store and connects Cancel to
  // the adaptation, so both must exist before it runs. Reading the takes list can raise
  // OrvimError, which then leaves this constructor.
  m_store = std::make_unique<TakeStore>(m_settings.takesDir, m_settings.phrases);
  m_recorder = new TakeRecorder(m_settings.microphone, this);
  m_player = new TakePlayer(this);
  m_adaptation = new Adaptation(this);
  startHeardCheck();

  setWindowTitle(QStringLiteral("Orvim Voice Training"));
  setObjectName(QStringLiteral("TrainingWindow"));
  setAccessibleRole(this, QAccessible::Window);
  buildLayout();

  // Connected after buildLayout(), which creates the meter.
  connect(m_recorder, &TakeRecorder::levelChanged, m_meter, &LevelMeter::setLevel);
  connect(m_recorder, &TakeRecorder::finished, this, &TrainingWindow::recordingFinished);
  connect(m_recorder, &TakeRecorder::failed, this, &TrainingWindow::recordingFailed);
  connect(m_player, &TakePlayer::finished, this, &TrainingWindow::updateControls);
  connect(m_player, &TakePlayer::failed, this, [this](const QString& message) {
    // A playback failure says nothing about the take itself, so the state stays and only the text
    // changes.
    setVerdict(m_state, message);
    updateControls();
  });
  connect(m_adaptation, &Adaptation::progress, this, [this](int percent, const QString& step) {
    m_adaptBar->setValue(percent);
    m_adaptStep->setText(step);
  });
  connect(m_adaptation, &Adaptation::finished, this, &TrainingWindow::adaptationDone);

  // Opens at the first phrase still without a take, so a session picks up where the last one
  // ended.
  showPhrase(m_store->firstWithoutTake());
  updateModelStatus();
}

TrainingWindow::~TrainingWindow() = default;

// Replaces the checker by one that uses the model in force now, which is why adaptationDone()
// calls it again after a success. With checking switched off no checker is made, and
// recordingFinished() then reports the take at once.
void TrainingWindow::startHeardCheck() {
  if (!m_settings.checkHeard) return;
  delete m_heardCheck;
  // A new HeardCheck counts its tickets from 1 again, so a number left over from the old one could
  // match the wrong take.
  m_pendingTicket = 0;
  m_heardCheck = new HeardCheck(modelInUse(m_settings.programDir), m_settings.programDir + "/g.xml", this);
  connect(m_heardCheck, &HeardCheck::heard, this, &TrainingWindow::heardAnswer);
  connect(m_heardCheck, &HeardCheck::unavailable, this, [this](int ticket, const QString& why) {
    if (ticket != m_pendingTicket) return;
    // Without a recogniser the take stays kept, only unchecked.
    m_pendingTicket = 0;
    setVerdict(TakeState::Kept, QStringLiteral("Take kept (the recogniser could not check it: %1).").arg(why));
    emit takeChecked(m_state);
  });
}

// Creates the widgets from top to bottom and connects the buttons. What depends on the state, such
// as the record button's caption, is left to updateControls(), which showPhrase() calls before the
// window is first shown.
void TrainingWindow::buildLayout() {
  auto* layout = new QVBoxLayout(this);
  layout->setSpacing(10);
  // Wrapped texts get the height they need at the window's width.
  layout->setSizeConstraint(QLayout::SetMinimumSize);

  auto* intro = new QLabel(
      QStringLiteral("Read each phrase aloud as you would say it to the calculator. Your takes teach the "
                     "recogniser your voice; they are kept as you go, so you can stop and come back."),
      this);
  intro->setWordWrap(true);
  layout->addWidget(intro);

  auto* progressRow = new QHBoxLayout;
  m_progressLabel = new QLabel(this);
  m_progressLabel->setObjectName(QStringLiteral("progressLabel"));
  QFont bold = m_progressLabel->font();
  bold.setBold(true);
  m_progressLabel->setFont(bold);
  progressRow->addWidget(m_progressLabel);
  progressRow->addStretch(1);
  m_takesBar = new QProgressBar(this);
  m_takesBar->setObjectName(QStringLiteral("takesBar"));
  m_takesBar->setRange(0, m_store->phraseCount());
  m_takesBar->setFormat(QStringLiteral("%v of %m recorded"));
  m_takesBar->setAccessibleName(QStringLiteral("Takes recorded"));
  // Measured with three-digit counts, so the bar keeps its width as the numbers grow.
  m_takesBar->setMinimumWidth(fontMetrics().horizontalAdvance(QStringLiteral("000 of 000 recorded")) + 40);
  progressRow->addWidget(m_takesBar);
  layout->addLayout(progressRow);

  auto* card = new QFrame(this);
  card->setFrameShape(QFrame::StyledPanel);
  card->setBackgroundRole(QPalette::Base);
  card->setAutoFillBackground(true);
  auto* cardLayout = new QVBoxLayout(card);
  // In the text colour: the placeholder colour is too faint to read (2.7:1).
  auto* say = new QLabel(QStringLiteral("Say:"), card);
  say->setForegroundRole(QPalette::Text);
  cardLayout->addWidget(say);
  m_phraseLabel = new QLabel(card);
  m_phraseLabel->setObjectName(QStringLiteral("phraseLabel"));
  m_phraseLabel->setAlignment(Qt::AlignCenter);
  m_phraseLabel->setWordWrap(true);
  // Reached by Tab, so that a screen reader reads it again on demand.
  m_phraseLabel->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
  m_phraseLabel->setFocusPolicy(Qt::TabFocus);
  say->setBuddy(m_phraseLabel);
  QFont large = m_phraseLabel->font();
  large.setPointSizeF(large.pointSizeF() * 2.0);
  large.setBold(true);
  m_phraseLabel->setFont(large);
  // Two lines are reserved even for a short phrase, so the widgets below stay put from one phrase
  // to the next.
  m_phraseLabel->setMinimumHeight(QFontMetrics(large).height() * 2 + 8);
  cardLayout->addWidget(m_phraseLabel, 1);
  layout->addWidget(card, 1);

  auto* meterRow = new QHBoxLayout;
  auto* meterCaption = new QLabel(QStringLiteral("Level:"), this);
  meterRow->addWidget(meterCaption);
  m_meter = new LevelMeter(this);
  m_meter->setObjectName(QStringLiteral("levelMeter"));
  meterCaption->setBuddy(m_meter);
  meterRow->addWidget(m_meter, 1);
  layout->addLayout(meterRow);

  auto* buttons = new QHBoxLayout;
  m_recordButton = new QPushButton(this);
  m_recordButton->setObjectName(QStringLiteral("recordButton"));
  m_playButton = new QPushButton(this);
  m_playButton->setObjectName(QStringLiteral("playButton"));
  setCaption(m_playButton, QStringLiteral("▶ &Play back"), QStringLiteral("Play back"));
  m_previousButton = new QPushButton(this);
  m_previousButton->setObjectName(QStringLiteral("previousButton"));
  setCaption(m_previousButton, QStringLiteral("◀ Pre&vious"), QStringLiteral("Previous"));
  m_nextButton = new QPushButton(this);
  m_nextButton->setObjectName(QStringLiteral("nextButton"));
  setCaption(m_nextButton, QStringLiteral("&Next ▶"), QStringLiteral("Next"));
  // Wide enough for the longest caption the button takes.
  const int recordWidth = m_recordButton->fontMetrics().horizontalAdvance(QStringLiteral("● Record")) + 40;
  m_recordButton->setMinimumWidth(recordWidth);
  buttons->addWidget(m_recordButton);
  buttons->addWidget(m_playButton);
  buttons->addStretch(1);
  buttons->addWidget(m_previousButton);
  buttons->addWidget(m_nextButton);
  layout->addLayout(buttons);

  m_verdictLabel = new QLabel(this);
  m_verdictLabel->setObjectName(QStringLiteral("verdictLabel"));
  m_verdictLabel->setWordWrap(true);
  // Fixed to rich text instead of letting the label guess from the content; plain text must
  // therefore be escaped before it is set, as setVerdict() does.
  m_verdictLabel->setTextFormat(Qt::RichText);
  // Three lines are held free, so a longer verdict does not push the rest of the window down.
  m_verdictLabel->setMinimumHeight(fontMetrics().lineSpacing() * 3);
  m_verdictLabel->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  // The window's status line: read as text, and where its news is said.
  m_verdictLabel->setAccessibleName(QStringLiteral("Take"));
  makeAccessibleReadOnlyText(m_verdictLabel, QAccessible::StatusBar);
  m_announcer = new Announcer(m_verdictLabel);
  layout->addWidget(m_verdictLabel);

  auto* model = new QGroupBox(QStringLiteral("Your voice model"), this);
  auto* modelLayout = new QVBoxLayout(model);
  m_modelLabel = new QLabel(model);
  m_modelLabel->setObjectName(QStringLiteral("modelLabel"));
  m_modelLabel->setWordWrap(true);
  m_modelLabel->setMinimumHeight(fontMetrics().lineSpacing() * 3);
  m_modelLabel->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  modelLayout->addWidget(m_modelLabel);
  auto* adaptRow = new QHBoxLayout;
  m_adaptButton = new QPushButton(QStringLiteral("&Adapt to my voice"), model);
  m_adaptButton->setObjectName(QStringLiteral("adaptButton"));
  adaptRow->addWidget(m_adaptButton);
  m_adaptBar = new QProgressBar(model);
  m_adaptBar->setObjectName(QStringLiteral("adaptBar"));
  m_adaptBar->setRange(0, 100);
  m_adaptBar->setAccessibleName(QStringLiteral("Adaptation progress"));
  adaptRow->addWidget(m_adaptBar, 1);
  m_cancelButton = new QPushButton(QStringLiteral("&Cancel"), model);
  m_cancelButton->setObjectName(QStringLiteral("cancelButton"));
  adaptRow->addWidget(m_cancelButton);
  modelLayout->addLayout(adaptRow);
  m_adaptStep = new QLabel(model);
  m_adaptStep->setObjectName(QStringLiteral("adaptStep"));
  m_adaptStep->setWordWrap(true);
  // Room for a message of three lines ("Your adapted model is removed; …"):
  // the window does not grow with a wrapped label's text, it would be cut.
  m_adaptStep->setMinimumHeight(fontMetrics().lineSpacing() * 3);
  m_adaptStep->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  modelLayout->addWidget(m_adaptStep);
  auto* standardRow = new QHBoxLayout;
  standardRow->addStretch(1);
  m_standardButton = new QPushButton(QStringLiteral("Use the &standard model again"), model);
  m_standardButton->setObjectName(QStringLiteral("standardButton"));
  standardRow->addWidget(m_standardButton);
  modelLayout->addLayout(standardRow);
  layout->addWidget(model);

  connect(m_recordButton, &QPushButton::clicked, this, &TrainingWindow::recordOrStop);
  connect(m_playButton, &QPushButton::clicked, this, &TrainingWindow::playBack);
  // At either end the index passed would be out of range; showPhrase() ignores such a call,
  // besides the button being disabled there.
  connect(m_previousButton, &QPushButton::clicked, this, [this] { showPhrase(m_index - 1); });
  connect(m_nextButton, &QPushButton::clicked, this, [this] { showPhrase(m_index + 1); });
  connect(m_adaptButton, &QPushButton::clicked, this, &TrainingWindow::startAdaptation);
  connect(m_cancelButton, &QPushButton::clicked, m_adaptation, &Adaptation::cancel);
  connect(m_standardButton, &QPushButton::clicked, this, &TrainingWindow::useStandardModel);

  // Room for the longer phrases on one or two lines.
  card->setMinimumWidth(QFontMetrics(large).averageCharWidth() * 48);
}

// Does nothing while a recording runs, because recordingFinished() saves under m_index and the
// take would land on the wrong phrase. An index outside the list is ignored as well.
void TrainingWindow::showPhrase(int index) {
  if (m_recorder->recording() || index < 0 || index >= m_store->phraseCount()) return;
  m_player->stop();
  m_index = index;
  // The last recording belongs to the phrase being left: if it stayed, Play back would play it for
  // the new phrase, and Redo would be offered without a take. Dropping the ticket keeps a late
  // answer about that phrase from overwriting the verdict set below.
  m_lastRecording.clear();
  m_pendingTicket = 0;
  m_phraseLabel->setText(QStringLiteral("“%1”").arg(QString::fromStdString(m_store->phrase(index))));
  // The index starts at 0 and the label at 1, so index 0 reads "Phrase 1 of" the count.
  m_progressLabel->setText(QStringLiteral("Phrase %1 of %2").arg(index + 1).arg(m_store->phraseCount()));
  m_phraseLabel->setAccessibleDescription(m_progressLabel->text());
  m_meter->setLevel(-96.0, -96.0);
  if (m_store->hasTake(index)) {
    setVerdict(TakeState::Kept, QStringLiteral("This phrase has a take. Play it back, or record it again."));
  } else {
    setVerdict(TakeState::None, QStringLiteral("Press Record, say the phrase, then pause: the recording stops by "
                                               "itself."));
  }
  // Must come before the focus is set: it decides whether Next is enabled, which the choice below
  // asks, and a disabled button does not take the focus.
  updateControls();
  // Space records the next phrase, or goes on past one already recorded.
  (m_store->hasTake(index) && m_nextButton->isEnabled() ? m_nextButton : m_recordButton)->setFocus();
  // Silent for the call from the constructor; the first showEvent() sets the flag and announces
  // that phrase later.
  if (m_shownOnce) announcePhrase();
}

void TrainingWindow::announcePhrase() {
  m_announcer->say(QString::fromStdString(m_store->phrase(m_index)) + QStringLiteral(". ") + m_progressLabel->text(),
                   Announcer::Politeness::Assertive);
}

// The caption carries symbols and the "&" that marks the shortcut key, neither of which should be
// read aloud. "■ S&top" is shown while a screen reader gets "Stop".
void TrainingWindow::setCaption(QPushButton* button, const QString& caption, const QString& name) {
  button->setText(caption);
  button->setAccessibleName(name);
}

// On opening, the screen reader first reads the window and the focused
// button; the phrase follows once it is done with them.
void TrainingWindow::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // A window gets a show event each time it is shown again, and only the first should announce the
  // phrase.
  if (m_shownOnce) return;
  m_shownOnce = true;
  QTimer::singleShot(std::chrono::milliseconds(800), this, &TrainingWindow::announcePhrase);
}

void TrainingWindow::recordOrStop() {
  // A stop only asks the worker to end. The verdict and the new captions come with the recorder's
  // finished or failed signal, so nothing is updated here.
  if (m_recorder->recording()) {
    m_recorder->stop();
    return;
  }
  // Playback is told to end first, since the microphone would pick it up.
  m_player->stop();
  // An answer about the previous take, arriving during this recording, would replace the Recording
  // state with a verdict.
  m_pendingTicket = 0;
  m_recorder->start();
  setVerdict(TakeState::Recording, QStringLiteral("Recording… say the phrase, then pause."));
  // start() marks the recorder as running before it returns, so the button already turns to Stop
  // here.
  updateControls();
}

// Takes a recording through three gates: the check of the samples, the save, and the recogniser's
// opinion. The first two can refuse it; the third only flags a take that is already stored. A
// refused take leaves an earlier take of the phrase in place when the sample check turns it down.
void TrainingWindow::recordingFinished(const RecordedTake& take) {
  // Kept before the verdict, so that a refused take can still be played back to hear what went
  // wrong with it.
  m_lastRecording = take.samples;
  const std::string& phrase = m_store->phrase(m_index);
  const TakeVerdict verdict = checkTake(take.samples, AudioSource::kSampleRate, 1, wordCount(phrase));
  if (verdict.problem != TakeProblem::None) {
    setVerdict(TakeState::Refused, QStringLiteral("Not kept. %1").arg(QString::fromStdString(verdict.message)));
    updateControls();
    // Nothing more will follow for a refused take, so its state is reported at once.
    emit takeChecked(m_state);
    return;
  }
  try {
    m_store->saveTake(m_index, take.samples);
  } catch (const OrvimError& error) {
    setVerdict(TakeState::Refused, QString::fromStdString(error.messageText()));
    updateControls();
    emit takeChecked(m_state);
    return;
  }
  if (m_heardCheck != nullptr) {
    // From here the answer with this ticket is the one awaited. The state is already Kept;
    // heardAnswer() may change it to Flagged, and the take stays in the store either way.
    m_pendingTicket = m_heardCheck->check(take.samples, phrase);
    setVerdict(TakeState::Kept, QStringLiteral("Take kept. Checking what the recogniser hears…"));
  } else {
    setVerdict(TakeState::Kept, QStringLiteral("Take kept."));
  }
  updateControls();
  // Set after updateControls(), which enables Next again now that the recording is over; Space
  // then goes on to the next phrase.
  m_nextButton->setFocus();
  // With a checker, takeChecked waits for its answer, so that listeners see the final state and
  // not the interim one.
  if (m_heardCheck == nullptr) emit takeChecked(m_state);
}

void TrainingWindow::recordingFailed(const QString& message) {
  // "No audio capture device could be opened: no sound server is running
  // (PulseAudio or PipeWire)" reads "The microphone could not be used: no
  // sound server is running (PulseAudio or PipeWire)".
  QString cause = message;
  const QString opening = QStringLiteral("No audio capture device could be opened: ");
  // Only this exact opening is cut off. A message that begins otherwise, such as one from a
  // failure in mid-recording, is shown whole after the new opening.
  if (cause.startsWith(opening)) cause = cause.mid(opening.size());
  setVerdict(TakeState::Refused, QStringLiteral("The microphone could not be used: %1").arg(cause));
  updateControls();
  emit takeChecked(m_state);
}

// Three answers are told apart: no value means the phrase was heard, an empty string means nothing
// was recognised, and text holds the other words that were heard. Testing for a value must come
// first, since an absent one has no string to look at.
void TrainingWindow::heardAnswer(int ticket, const std::optional<std::string>& heard) {
  if (ticket != m_pendingTicket) return;  // the take of another phrase, or one redone since
  m_pendingTicket = 0;
  if (!heard) {
    setVerdict(TakeState::Kept, QStringLiteral("Take kept: the recogniser heard the phrase."));
  } else if (heard->empty()) {
    setVerdict(TakeState::Flagged, QStringLiteral("I heard nothing I know; say it again? (The take is kept unless "
                                                  "you record it again.)"));
  } else {
    setVerdict(TakeState::Flagged, QStringLiteral("I heard “%1”; say it again? (The take is kept unless you "
                                                  "record it again.)")
                                       .arg(QString::fromStdString(*heard)));
  }
  emit takeChecked(m_state);
}

// Works as a toggle. The samples in memory go first, even those of a refused take; the stored WAV
// is read when there are none, as after moving to another phrase.
void TrainingWindow::playBack() {
  if (m_player->playing()) {
    // The caption is not changed here: the player still counts as playing until its worker has
    // ended, and its finished signal then calls updateControls().
    m_player->stop();
    return;
  }
  // A copy, because the player takes its samples over and the same recording may be played again.
  std::vector<std::int16_t> samples = m_lastRecording;
  if (samples.empty()) {
    const std::optional<QString> path = m_store->takePath(m_index);
    if (!path) return;
    try {
      samples = WavFileSource::readAll(path->toStdString());
    } catch (const OrvimError& error) {
      // An unreadable file is reported without touching the state, which still describes the
      // verdict on the take.
      setVerdict(m_state, QString::fromStdString(error.messageText()));
      return;
    }
  }
  m_player->play(std::move(samples));
  // play() sets the playing flag before it returns, so the button offers "Stop playing" straight
  // away.
  updateControls();
}

void TrainingWindow::setVerdict(TakeState state, const QString& text) {
  m_state = state;
  // The verdict on a take is news; the instruction shown with a new phrase
  // is not.
  if (state != TakeState::None) m_announcer->say(text, Announcer::Politeness::Polite, QStringLiteral("verdict"));
  // Refused is red, Flagged amber and Kept green. States without a colour of their own, None and
  // Recording among them, take the label's text colour but still need escaping, as the label reads
  // HTML.
  switch (state) {
    case TakeState::Refused: m_verdictLabel->setText(coloured(QStringLiteral("#b00020"), text)); break;
    case TakeState::Flagged: m_verdictLabel->setText(coloured(QStringLiteral("#8a5a00"), text)); break;
    case TakeState::Kept: m_verdictLabel->setText(coloured(QStringLiteral("#1b6e20"), text)); break;
    default: m_verdictLabel->setText(text.toHtmlEscaped()); break;
  }
}

// Derives captions, enabled states and bars afresh from the recorder, player, adaptation and
// store. It remembers nothing between calls, so a caller must change the state first and call this
// afterwards.
void TrainingWindow::updateControls() {
  const bool recording = m_recorder->recording();
  const bool adapting = m_adaptation->isRunning();
  const bool hasTake = m_store->hasTake(m_index);
  if (recording) {
    setCaption(m_recordButton, QStringLiteral("■ S&top"), QStringLiteral("Stop"));
  } else if (hasTake || !m_lastRecording.empty()) {
    // A first take that was refused is not in the store but is still in memory, so the button says
    // Redo and Play back is enabled for it.
    setCaption(m_recordButton, QStringLiteral("● R&edo"), QStringLiteral("Redo"));
  } else {
    setCaption(m_recordButton, QStringLiteral("● &Record"), QStringLiteral("Record"));
  }
  // No take may be added while the adaptation runs, as it was given the same takes folder to work
  // from.
  m_recordButton->setEnabled(!adapting);
  if (m_player->playing()) {
    setCaption(m_playButton, QStringLiteral("■ Stop &playing"), QStringLiteral("Stop playing"));
  } else {
    setCaption(m_playButton, QStringLiteral("▶ &Play back"), QStringLiteral("Play back"));
  }
  m_playButton->setEnabled(!recording && (hasTake || !m_lastRecording.empty()));
  m_previousButton->setEnabled(!recording && m_index > 0);
  // Compared without subtracting from the count: with 40 phrases Next is enabled up to index 38
  // and disabled at 39.
  m_nextButton->setEnabled(!recording && m_index + 1 < m_store->phraseCount());
  m_takesBar->setValue(m_store->takeCount());
  m_adaptButton->setEnabled(!recording && !adapting && m_store->takeCount() > 0);
  // The bar and Cancel stay in place, so that the layout does not jump.
  m_cancelButton->setEnabled(adapting);
  m_adaptBar->setEnabled(adapting);
  m_adaptBar->setTextVisible(adapting);
  // Reset only when nothing runs, so a call in the middle of an adaptation, for instance after
  // Next, leaves the progress shown.
  if (!adapting) m_adaptBar->setValue(0);
  m_standardButton->setEnabled(!adapting && userModelPresent());
}

// The checks run from the cheapest obstacle to the question: a run in progress, missing tools,
// then too few takes. Each of them can end the call before anything is started or the bar is
// touched.
void TrainingWindow::startAdaptation() {
  if (m_adaptation->isRunning()) return;
  const QString missing = missingAdaptationTools();
  if (!missing.isEmpty()) {
    m_adaptStep->setText(coloured(QStringLiteral("#b00020"), missing));
    return;
  }
  const int takes = m_store->takeCount();
  if (takes < kTakesForAUsefulModel) {
    const QString question =
        QStringLiteral("You have recorded %1. A model adapted to fewer than %2 seldom hears you better than the "
                       "standard one, and can hear you worse. Adapt anyway?")
            .arg(QString::fromStdString(takesText(static_cast<std::size_t>(takes))),
                 QString::fromStdString(takesText(kTakesForAUsefulModel)));
    // A confirmFewTakes function in the settings answers in place of the dialog. In the dialog No
    // is the default button, so pressing Enter by habit does not start an adaptation.
    const bool goAhead = m_settings.confirmFewTakes
                             ? m_settings.confirmFewTakes(question)
                             : QMessageBox::question(this, windowTitle(), question, QMessageBox::Yes | QMessageBox::No,
                                                     QMessageBox::No) == QMessageBox::Yes;
    if (!goAhead) return;
  }
  // The starting point is the standard model even when an adapted one is in use, so a second
  // adaptation begins afresh and does not build on the result of the first.
  const SpeechModelPaths base = standardModel(m_settings.programDir);
  m_adaptBar->setValue(0);
  // Written before start(), so that it cannot replace a step text reported by the adaptation.
  m_adaptStep->setText(QStringLiteral("Starting…"));
  m_adaptation->start(m_settings.takesDir, QString::fromStdString(base.acousticModelDir), userModelDir(),
                      QString::fromStdString(base.dictionaryPath));
  updateControls();
}

// Handles success, failure and the texts that go with them. The step label shows the message in
// green or red, and the model status is read again from the user's model folder instead of being
// inferred from the flag.
void TrainingWindow::adaptationDone(bool ok, const QString& message) {
  m_adaptStep->setText(ok ? coloured(QStringLiteral("#1b6e20"), message) : coloured(QStringLiteral("#b00020"), message));
  updateControls();
  updateModelStatus();
  // Takes recorded from now on are checked with the new model.
  if (ok) startHeardCheck();
  emit adaptationFinished(ok);
}

void TrainingWindow::useStandardModel() {
  QString error;
  // Either way the status and the buttons are worked out again below, so after a failed removal
  // they show what is still there.
  if (removeUserModel(&error)) {
    m_adaptStep->setText(QStringLiteral("Your adapted model is removed; the calculator uses the standard model "
                                        "from its next start. Your takes are kept."));
  } else {
    m_adaptStep->setText(coloured(QStringLiteral("#b00020"), error));
  }
  updateControls();
  updateModelStatus();
}

// Three cases in this order: no adapted model, one that is present but has a problem, and one that
// can be used. The middle case is told to the user here, because modelInUse() falls back to the
// standard model without a word.
void TrainingWindow::updateModelStatus() {
  if (!userModelPresent()) {
    m_modelLabel->setText(QStringLiteral("The calculator uses the standard voice model. When you have recorded "
                                         "the phrases (%1 at least), adapt it to your voice.")
                              .arg(QString::fromStdString(takesText(kTakesForAUsefulModel))));
  } else if (const std::optional<OrvimError> problem = acousticModelProblem(userModelDir().toStdString())) {
    m_modelLabel->setText(QStringLiteral("Your adapted voice model cannot be used (%1); the calculator uses the "
                                         "standard model.")
                              .arg(QString::fromStdString(problem->messageText())));
  } else {
    m_modelLabel->setText(QStringLiteral("The calculator uses the voice model adapted to your voice (from its "
                                         "next start, when it is open now)."));
  }
  // Presence is enough to enable the button, so an adapted model that cannot be used can still be
  // removed.
  m_standardButton->setEnabled(!m_adaptation->isRunning() && userModelPresent());
}

void TrainingWindow::closeEvent(QCloseEvent* event) {
  if (m_adaptation->isRunning()) {
    const auto answer = QMessageBox::question(this, windowTitle(),
                                              QStringLiteral("The adaptation is still running. Stop it and close? "
                                                             "The model in use stays as it is."));
    // Any answer but Yes, closing the question included, keeps the window open and the adaptation
    // running.
    if (answer != QMessageBox::Yes) {
      event->ignore();
      return;
    }
    m_adaptation->cancel();
  }
  // A take being recorded is dropped: only accepted takes are kept.
  m_recorder->stop();
  event->accept();
}

}  // namespace orvim
