#pragma once
// The voice training window: one command phrase at a time to read aloud,
// recorded from the microphone with a live level meter, checked (refused
// when silent, clipped, far too short or far too long; flagged when the
// recogniser hears another phrase), played back, redone at will, and kept
// in the takes folder as soon as it is accepted, so that the window can be
// left at any time and resumes at the first phrase without a take. Below,
// the adaptation of the acoustic model to the takes, with its progress and
// a cancel, and the way back to the standard model.

#include <QString>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "training/window/TakeRecorder.h"

class QLabel;
class QProgressBar;
class QPushButton;

namespace orvim {

class Adaptation;
class Announcer;
class HeardCheck;
class LevelMeter;
class TakePlayer;
class TakeStore;

struct TrainingWindowSettings {
  // Where the takes are kept; the user's takes folder when empty.
  QString takesDir;
  // The phrases to read; the training phrases when empty.
  std::vector<std::string> phrases;
  // The microphone; the same as the calculator's (ORVIM_MIC_WAV or the
  // sound server's default capture device) when unset.
  TakeRecorder::SourceFactory microphone;
  // The folder of the calculator's grammar and shipped model; the
  // program's own folder when empty.
  std::string programDir;
  // Decode accepted takes to find misread ones.
  bool checkHeard = true;
  // Asked before adapting on fewer takes than a useful model needs, with the
  // question's text; true goes ahead. Unset: a Yes/No message box.
  std::function<bool(const QString& question)> confirmFewTakes;
};

// What a take's check said, as the window shows it.
enum class TakeState { None, Recording, Refused, Kept, Flagged };

class TrainingWindow : public QWidget {
  Q_OBJECT

public:
  explicit TrainingWindow(TrainingWindowSettings settings = {}, QWidget* parent = nullptr);
  ~TrainingWindow() override;

  int currentIndex() const { return m_index; }
  void showPhrase(int index);
  TakeState takeState() const { return m_state; }
  const TakeStore& store() const { return *m_store; }
  // What the screen reader is told: the phrase to read, the take's verdict.
  const Announcer& announcer() const { return *m_announcer; }

signals:
  // A take was checked: refused, kept, or kept and then flagged.
  void takeChecked(orvim::TakeState state);
  void adaptationFinished(bool ok);

protected:
  void closeEvent(QCloseEvent* event) override;
  void showEvent(QShowEvent* event) override;

private:
  void buildLayout();
  // (Re)loads the recogniser that checks takes, with the model in use now.
  void startHeardCheck();
  void recordOrStop();
  void recordingFinished(const RecordedTake& take);
  void recordingFailed(const QString& message);
  void playBack();
  void heardAnswer(int ticket, const std::optional<std::string>& heard);
  void startAdaptation();
  void adaptationDone(bool ok, const QString& message);
  void useStandardModel();
  void setVerdict(TakeState state, const QString& text);
  void updateControls();
  void updateModelStatus();
  // The phrase to read and where it stands, said to the screen reader.
  void announcePhrase();
  // A button's caption (symbols and mnemonic included) and the plain words
  // assistive technology calls it by.
  static void setCaption(QPushButton* button, const QString& caption, const QString& name);

  TrainingWindowSettings m_settings;
  std::unique_ptr<TakeStore> m_store;
  TakeRecorder* m_recorder = nullptr;
  TakePlayer* m_player = nullptr;
  HeardCheck* m_heardCheck = nullptr;
  Adaptation* m_adaptation = nullptr;
  int m_index = 0;
  TakeState m_state = TakeState::None;
  // The last recording of the phrase shown, kept or not, for playback.
  std::vector<std::int16_t> m_lastRecording;
  int m_pendingTicket = 0;

  QLabel* m_progressLabel = nullptr;
  QProgressBar* m_takesBar = nullptr;
  QLabel* m_phraseLabel = nullptr;
  LevelMeter* m_meter = nullptr;
  QPushButton* m_recordButton = nullptr;
  QPushButton* m_playButton = nullptr;
  QPushButton* m_previousButton = nullptr;
  QPushButton* m_nextButton = nullptr;
  QLabel* m_verdictLabel = nullptr;
  QLabel* m_modelLabel = nullptr;
  QPushButton* m_adaptButton = nullptr;
  QProgressBar* m_adaptBar = nullptr;
  QLabel* m_adaptStep = nullptr;
  QPushButton* m_cancelButton = nullptr;
  QPushButton* m_standardButton = nullptr;
  Announcer* m_announcer = nullptr;
  bool m_shownOnce = false;
};

}  // namespace orvim
