// The voice training window headless, its microphone a WAV file played in
// real time (a WAV file as the microphone, as in the calculator's tests): good takes kept
// in the takes folder, bad ones refused with the check's message, misread
// ones flagged, and a restart resuming where the takes end.

#include "speech/WavFileSource.h"
#include "training/TakeCheck.h"
#include "training/TakeRecogniser.h"
#include "training/TakeSet.h"
#include "training/TrainingPhrases.h"
#include "training/UserModel.h"
#include "training/window/LevelMeter.h"
#include "training/window/TakePlayer.h"
#include "training/window/TakeRecorder.h"
#include "training/window/TakeStore.h"
#include "training/window/TrainingWindow.h"
#include "platform/Announcer.h"
#include "platform/FocusRing.h"
#include "voice/VoiceInput.h"
#include "tests/support/OffscreenDpi.h"
#include "tests/support/Synthesise.h"

#include <QAccessible>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <map>
#include <cstdlib>
#include <filesystem>
#include <memory>

using namespace orvim;

namespace {

// The order matters: the phrase at index 0 is saved as take-01.wav and shown as "Phrase 1 of 3",
// and the tests count on these positions.
const std::vector<std::string> kPhrases = {"five plus three equals", "toggle", "seven times two"};

// Audio made once for all tests: speech synthesised as the voice tests do it,
// and the bad takes.
struct Clips {
  QTemporaryDir dir;
  std::string fivePlusThree, toggle, sevenTimesTwo, silence, clipped, click, longPause, missing;

  // Needs flite and sox on the machine. The clipped and long-pause clips are made out of the
  // synthesised ones, so those have to come first.
  Clips() {
    const std::string d = dir.path().toStdString();
    fivePlusThree = speechtest::synthesise(d, "flite", "slt", "five plus three equals");
    toggle = speechtest::synthesise(d, "flite", "slt", "toggle");
    sevenTimesTwo = speechtest::synthesise(d, "flite", "slt", "seven times two");
    // Makes a clip from no input (-n) in the format the recordings use: 16000 samples a second,
    // mono, 16 bit signed. The checks are EXPECTs because the lambda returns a value, which the
    // fatal ASSERT forms do not allow.
    const auto sox = [&d](const std::string& name, const std::string& effects) {
      const std::string path = d + "/" + name;
      EXPECT_EQ(std::system(("sox -n -r 16000 -c 1 -b 16 -e signed-integer '" + path + "' " + effects).c_str()), 0);
      return path;
    };
    silence = sox("silence.wav", "trim 0 2");
    // Speech driven far past full scale: many samples sit at the limits.
    clipped = d + "/clipped.wav";
    // A gain of 24 dB multiplies the samples by about 16, so the louder parts are cut off at the
    // limits. sox warns about that, hence the discarded error output.
    EXPECT_EQ(std::system(("sox '" + fivePlusThree + "' '" + clipped + "' gain 24 2>/dev/null").c_str()), 0);
    // A tenth of a second is 1600 samples: loud enough not to count as silent, so its length is
    // what gets it refused.
    click = sox("click.wav", "synth 0.1 sine 1000 gain -6");
    // A late start, the phrase, then a long silence: the take ends at the
    // pause, and keeps neither the wait nor the silence.
    longPause = d + "/long-pause.wav";
    // Puts 2.5 seconds of silence before the word and 4 seconds after it.
    EXPECT_EQ(std::system(("sox '" + toggle + "' '" + longPause + "' pad 2.5 4").c_str()), 0);
    // Just a path: no file is made there, so opening it as the microphone fails.
    missing = d + "/no-such-file.wav";
  }
};

// Made at the first call and shared from then on, so the slow synthesis runs once, and not at all
// when the chosen tests need no audio.
Clips& clips() {
  static Clips c;
  return c;
}

// Assumes mono at 16000 samples a second, so 8000 samples are 0.5 seconds.
double seconds(const std::vector<std::int16_t>& samples) { return static_cast<double>(samples.size()) / 16000.0; }

class TrainingWindowTest : public testing::Test {
protected:
  void SetUp() override {
    ASSERT_TRUE(data.isValid());
    // The user's data folder: the takes and the model go under it.
    qputenv("XDG_DATA_HOME", data.path().toLocal8Bit());
  }
  // Closes the window while the fixture is still whole, since the window's callbacks hold a
  // pointer to the fixture.
  void TearDown() override {
    window.reset();
  }

  // The new window is built before the assignment drops the old one. A test that plays a restart
  // therefore calls window.reset() first, or two windows would share the takes folder for a
  // moment.
  TrainingWindow& open(bool checkHeard = false, const std::string& programDir = ORVIM_PROGRAM_DIR) {
    TrainingWindowSettings settings;
    settings.phrases = kPhrases;
    settings.programDir = programDir;
    settings.checkHeard = checkHeard;
    // Reads micWav when a recording starts, not now, so one window can record from a different
    // file each time.
    settings.microphone = [this] { return makeMicrophone(micWav); };
    // Stands in for the question to the user: it notes what was asked and gives the answer the
    // test has chosen, which may be changed after the window is open.
    settings.confirmFewTakes = [this](const QString& question) {
      fewTakesQuestions.push_back(question);
      return adaptOnFewTakes;
    };
    window = std::make_unique<TrainingWindow>(settings);
    window->show();
    return *window;
  }

  // What the window asked before adapting on few takes, and the answer.
  std::vector<QString> fewTakesQuestions;
  bool adaptOnFewTakes = true;

  // Finds a widget by its object name, so these names are part of what the tests rely on. A name
  // that is not found is reported here, before the caller uses the pointer.
  template <typename T>
  T* child(const char* name) {
    T* found = window->findChild<T*>(QLatin1String(name));
    EXPECT_NE(found, nullptr) << name;
    return found;
  }
  QString text(const char* label) { return child<QLabel>(label)->text(); }
  // A button's caption as read, without the mnemonic's marker.
  QString caption(const char* button) { return child<QPushButton>(button)->text().remove(QLatin1Char('&')); }

  // Records the shown phrase with the file as the microphone and waits
  // until the take's verdict is in (the heard check too, when it runs).
  TakeState record(const std::string& wav, int timeoutMs = 30000) {
    micWav = wav;
    // Connected before the click, so that a verdict given at once, as for a microphone that fails
    // to open, is not missed.
    QSignalSpy checked(window.get(), &TrainingWindow::takeChecked);
    child<QPushButton>("recordButton")->click();
    // The state must change within the click itself, before the event loop runs again.
    EXPECT_EQ(window->takeState(), TakeState::Recording);
    const bool settled = QTest::qWaitFor(
        [&] {
          // A verdict alone is not enough: a take that passed may still be waiting to be heard by
          // the recogniser, which can turn Kept into Flagged. For other states the signal settles
          // it.
          return !checked.isEmpty() && (window->takeState() != TakeState::Kept || !heardCheckPending());
        },
        timeoutMs);
    EXPECT_TRUE(settled) << "no verdict for " << wav;
    return window->takeState();
  }
  // Read from the label's wording, so a change of that text in the window has to be made here too.
  bool heardCheckPending() { return text("verdictLabel").contains(QStringLiteral("Checking")); }

  // Worked out at each call, because the folder depends on the XDG_DATA_HOME that SetUp sets.
  std::string takesDir() const { return userTakesDir().toStdString(); }

  QTemporaryDir data;
  std::string micWav;  // the WAV file that stands in for the microphone
  std::unique_ptr<TrainingWindow> window;
};

}  // namespace

TEST_F(TrainingWindowTest, AGoodTakeIsKeptInTheUsersTakesFolderAndListed) {
  TrainingWindow& w = open();
  EXPECT_EQ(text("progressLabel"), QStringLiteral("Phrase 1 of 3"));
  EXPECT_TRUE(text("phraseLabel").contains(QStringLiteral("five plus three equals")));
  EXPECT_FALSE(child<QPushButton>("playButton")->isEnabled());

  EXPECT_EQ(record(clips().fivePlusThree), TakeState::Kept) << text("verdictLabel").toStdString();
  // In the calculator's data folder, which both programs resolve alike.
  EXPECT_EQ(QDir(userTakesDir()).absolutePath(), QDir(data.path() + QStringLiteral("/Orvim/takes")).absolutePath());
  const std::vector<Take> takes = readTakes(takesDir());
  ASSERT_EQ(takes.size(), 1u);
  EXPECT_EQ(takes[0], (Take{"take-01.wav", "five plus three equals"}));
  const std::vector<std::int16_t> kept = WavFileSource::readAll(takesDir() + "/take-01.wav");
  const double clip = seconds(WavFileSource::readAll(clips().fivePlusThree));
  // Leaves room for silence trimmed at the ends: of a 2 second clip more than 0.8 seconds must
  // remain. The upper limit allows 0.01 seconds, or 160 samples, over the clip.
  EXPECT_GT(seconds(kept), clip - 1.2) << "the speech must be in the take";
  EXPECT_LE(seconds(kept), clip + 0.01);
  EXPECT_EQ(child<QProgressBar>("takesBar")->value(), 1);
  EXPECT_TRUE(child<QPushButton>("playButton")->isEnabled());
  // The button's caption depends on whether the shown phrase has a take: "Redo" here, and "Record"
  // again once the next phrase is shown.
  EXPECT_TRUE(caption("recordButton").contains(QStringLiteral("Redo")));

  child<QPushButton>("nextButton")->click();
  EXPECT_EQ(w.currentIndex(), 1);
  EXPECT_EQ(text("progressLabel"), QStringLiteral("Phrase 2 of 3"));
  EXPECT_TRUE(caption("recordButton").contains(QStringLiteral("Record")));
}

struct BadTake {
  const char* name;
  // A pointer to the member, not the path itself: the table is built before any test runs, when
  // the clips need not exist yet. The test applies it to clips() to get the path.
  std::string Clips::*clip;
  TakeProblem problem;
};
// GoogleTest finds this by argument lookup and prints the row's name in place of the raw bytes of
// the struct.
void PrintTo(const BadTake& b, std::ostream* os) { *os << b.name; }

class BadTakes : public TrainingWindowTest, public testing::WithParamInterface<BadTake> {};

TEST_P(BadTakes, AreRefusedWithTheCheckMessageAndLeaveTheKeptTakeAlone) {
  const BadTake& bad = GetParam();
  const std::string clip = clips().*bad.clip;
  // What the check says of the recording, for the message the window must
  // show; the recording is the whole file, as it stops only at its end.
  const std::vector<std::int16_t> samples = WavFileSource::readAll(clip);
  const TakeVerdict verdict = checkTake(samples, 16000, 1, 4);
  // Makes sure the clip has the fault its row claims. Otherwise the test could pass on a refusal
  // for some other reason.
  ASSERT_EQ(verdict.problem, bad.problem) << verdict.message;

  open();
  ASSERT_EQ(record(clips().fivePlusThree), TakeState::Kept);
  const std::vector<std::int16_t> good = WavFileSource::readAll(takesDir() + "/take-01.wav");

  EXPECT_EQ(record(clip), TakeState::Refused);
  // The label holds rich text, so the check's message is escaped in the same way before it is
  // looked for.
  EXPECT_EQ(text("verdictLabel").toStdString().find("Not kept. " + QString::fromStdString(verdict.message)
                                                                       .toHtmlEscaped()
                                                                       .toStdString()) != std::string::npos,
            true)
      << text("verdictLabel").toStdString();
  // The samples are compared, not just the file's presence, since a refused take written over the
  // good one would leave a file of the same name.
  EXPECT_EQ(WavFileSource::readAll(takesDir() + "/take-01.wav"), good) << "a refused take replaced the kept one";
  EXPECT_EQ(readTakes(takesDir()).size(), 1u);
  // The refused recording can still be heard, to find out what went wrong.
  EXPECT_TRUE(child<QPushButton>("playButton")->isEnabled());

  // On a phrase without a take, nothing is written at all.
  child<QPushButton>("nextButton")->click();
  EXPECT_EQ(record(clip), TakeState::Refused);
  EXPECT_FALSE(QFile::exists(QString::fromStdString(takesDir() + "/take-02.wav")));
  EXPECT_EQ(readTakes(takesDir()).size(), 1u);
}

INSTANTIATE_TEST_SUITE_P(Table, BadTakes,
                         testing::Values(BadTake{"Silent", &Clips::silence, TakeProblem::Silent},
                                         BadTake{"Clipped", &Clips::clipped, TakeProblem::Clipped},
                                         BadTake{"FarTooShort", &Clips::click, TakeProblem::TooShort}),
                         [](const testing::TestParamInfo<BadTake>& param) { return std::string(param.param.name); });

TEST_F(TrainingWindowTest, ARestartResumesAtTheFirstPhraseWithoutATakeAndKeepsTheTakes) {
  open();
  ASSERT_EQ(record(clips().fivePlusThree), TakeState::Kept);
  child<QPushButton>("nextButton")->click();
  ASSERT_EQ(record(clips().toggle), TakeState::Kept);
  const std::vector<std::int16_t> first = WavFileSource::readAll(takesDir() + "/take-01.wav");
  // Ends the first session before the stray file is made, so that the next open() has just the
  // folder to learn from.
  window.reset();

  // What a kill in the middle of saving the third take leaves: its
  // temporary file, never listed.
  QFile half(QString::fromStdString(takesDir() + "/take-03.wav.a1b2c3"));
  ASSERT_TRUE(half.open(QIODevice::WriteOnly));
  half.write("RIFF\x10\x00");
  half.close();

  TrainingWindow& w = open();
  // Takes 0 and 1 are listed and have their files, so the first phrase without one is at index 2.
  // The stray file must not count as the third take.
  EXPECT_EQ(w.currentIndex(), 2);
  EXPECT_EQ(text("progressLabel"), QStringLiteral("Phrase 3 of 3"));
  EXPECT_EQ(child<QProgressBar>("takesBar")->value(), 2);
  EXPECT_TRUE(w.store().hasTake(0));
  EXPECT_TRUE(w.store().hasTake(1));
  EXPECT_FALSE(w.store().hasTake(2));
  EXPECT_EQ(WavFileSource::readAll(takesDir() + "/take-01.wav"), first);

  ASSERT_EQ(record(clips().sevenTimesTwo), TakeState::Kept);
  const std::vector<Take> takes = readTakes(takesDir());
  EXPECT_EQ(takes, (std::vector<Take>{{"take-01.wav", "five plus three equals"},
                                      {"take-02.wav", "toggle"},
                                      {"take-03.wav", "seven times two"}}));
  // More than 8000 samples, half a second, shows that the real take was saved and not the few
  // bytes of the stray file.
  EXPECT_GT(WavFileSource::readAll(takesDir() + "/take-03.wav").size(), 8000u);
}

TEST_F(TrainingWindowTest, AListedTakeWhoseFileIsGoneIsRecordedAgain) {
  open();
  ASSERT_EQ(record(clips().fivePlusThree), TakeState::Kept);
  child<QPushButton>("nextButton")->click();
  ASSERT_EQ(record(clips().toggle), TakeState::Kept);
  window.reset();
  // The list still names the take, so a list read without looking for the files would wrongly
  // count it as recorded.
  ASSERT_TRUE(QFile::remove(QString::fromStdString(takesDir() + "/take-01.wav")));

  TrainingWindow& w = open();
  // The window goes back to the gap at index 0 even though a later phrase has its take.
  EXPECT_EQ(w.currentIndex(), 0);
  EXPECT_FALSE(w.store().hasTake(0));
  EXPECT_TRUE(w.store().hasTake(1));
}

TEST_F(TrainingWindowTest, TheTakeEndsAtThePauseAfterTheSpeechWithTheLongSilenceLeftOut) {
  open();
  QElapsedTimer clock;
  clock.start();
  ASSERT_EQ(record(clips().longPause), TakeState::Kept);
  // With a spoken part of 1 second the file lasts 2.5 + 1 + 4 = 7.5 seconds, and the recording has
  // to be over within 6.
  const double fileSeconds = seconds(WavFileSource::readAll(clips().longPause));
  // The file plays in real time: ending at the pause is well before its end.
  EXPECT_LT(static_cast<double>(clock.elapsed()) / 1000.0, fileSeconds - 1.5);
  const double kept = seconds(WavFileSource::readAll(takesDir() + "/take-01.wav"));
  const double speech = seconds(WavFileSource::readAll(clips().toggle));
  // For the same 1 second of speech less than 1.8 seconds may be kept, which has no room for the
  // 2.5 seconds before the word.
  EXPECT_LT(kept, speech + 0.8) << "the wait before the speech or the silence after the pause was kept";
  EXPECT_GT(kept, speech - 1.0) << "the speech was cut";
}

TEST_F(TrainingWindowTest, StopEndsTheRecordingAtOnceAndTheMeterFollowsTheLevel) {
  open();
  auto* meter = child<LevelMeter>("levelMeter");
  // The steps of record() are done by hand here, because the test has to look at the window and
  // press Stop while the recording is still running.
  micWav = clips().clipped;
  QSignalSpy checked(window.get(), &TrainingWindow::takeChecked);
  child<QPushButton>("recordButton")->click();
  ASSERT_TRUE(caption("recordButton").contains(QStringLiteral("Stop")));
  EXPECT_FALSE(child<QPushButton>("nextButton")->isEnabled()) << "the phrase changed under a recording";
  // The clipped clip stays near full scale, so its average level passes -6 dB soon after the
  // start. The wait runs the event loop, through which the levels reach the meter.
  ASSERT_TRUE(QTest::qWaitFor([meter] { return meter->rmsDb() > -6.0; }, 2000)) << meter->rmsDb();
  EXPECT_GT(meter->peakDb(), -1.0);
  QElapsedTimer clock;
  clock.start();
  // The same button starts and stops, so this second click ends the recording.
  child<QPushButton>("recordButton")->click();
  ASSERT_TRUE(QTest::qWaitFor([&] { return !checked.isEmpty(); }, 2000));
  // The clip could end by itself too, so the short limit is what ties the end to the click.
  EXPECT_LT(clock.elapsed(), 500);
  EXPECT_LE(meter->rmsDb(), LevelMeter::kFloorDb) << "the meter stays up after the recording";
  // Whether this take is kept or refused does not matter here, just that the recording is over.
  EXPECT_NE(window->takeState(), TakeState::Recording);
}

TEST_F(TrainingWindowTest, AMicrophoneThatCannotBeOpenedIsAMessage) {
  open();
  EXPECT_EQ(record(clips().missing), TakeState::Refused);
  // The message is marked up as a failure, so the label's text begins with a tag and not with the
  // words themselves.
  EXPECT_TRUE(text("verdictLabel").startsWith(QStringLiteral("<span")));
  EXPECT_TRUE(text("verdictLabel").contains(QStringLiteral("The microphone could not be used: ")))
      << text("verdictLabel").toStdString();
  EXPECT_TRUE(text("verdictLabel").contains(QStringLiteral("no-such-file.wav")));
  // A failed recording must not even create an empty list.
  EXPECT_FALSE(QFile::exists(QString::fromStdString(takesDir() + "/takes.tsv")));
}

TEST_F(TrainingWindowTest, ATakeHeardAsAnotherPhraseIsFlaggedAndKept) {
  open(/*checkHeard=*/true);
  // "toggle" read where "five plus three equals" was asked for.
  EXPECT_EQ(record(clips().toggle), TakeState::Flagged) << text("verdictLabel").toStdString();
  EXPECT_TRUE(text("verdictLabel").contains(QStringLiteral("I heard “toggle”; say it again?")))
      << text("verdictLabel").toStdString();
  // The list holds the phrase that was asked for, not the one that was heard.
  EXPECT_EQ(readTakes(takesDir()), (std::vector<Take>{{"take-01.wav", "five plus three equals"}}));

  // Read right, the same phrase is kept without a flag.
  EXPECT_EQ(record(clips().fivePlusThree), TakeState::Kept) << text("verdictLabel").toStdString();
  EXPECT_TRUE(text("verdictLabel").contains(QStringLiteral("heard the phrase")));
}

TEST_F(TrainingWindowTest, WithoutARecogniserToCheckWithTheTakeIsKeptAndSaysSo) {
  // A program folder without the grammar: the recogniser cannot be loaded.
  QTemporaryDir empty;
  open(/*checkHeard=*/true, empty.path().toStdString());
  // The clip says the wrong phrase, as in the flagged case, but with nothing to hear it the take
  // counts as kept and the message gives the reason.
  EXPECT_EQ(record(clips().toggle), TakeState::Kept) << text("verdictLabel").toStdString();
  EXPECT_TRUE(text("verdictLabel").contains(QStringLiteral("the recogniser could not check it: ")))
      << text("verdictLabel").toStdString();
  EXPECT_EQ(readTakes(takesDir()).size(), 1u);
}

TEST_F(TrainingWindowTest, UseTheStandardModelAgainRemovesTheUsersModelAndKeepsTheTakes) {
  ASSERT_TRUE(QDir().mkpath(userModelDir()));
  QFile means(userModelDir() + QStringLiteral("/means"));
  ASSERT_TRUE(means.open(QIODevice::WriteOnly));
  // A model folder holding a single short file counts as a user's model, though not one that can
  // be used. The button must be able to remove that as well.
  means.write("damaged");
  means.close();
  open();
  ASSERT_EQ(record(clips().fivePlusThree), TakeState::Kept);
  EXPECT_TRUE(text("modelLabel").contains(QStringLiteral("cannot be used"))) << text("modelLabel").toStdString();
  auto* standard = child<QPushButton>("standardButton");
  ASSERT_TRUE(standard->isEnabled());
  standard->click();
  EXPECT_FALSE(QFileInfo::exists(userModelDir()));
  EXPECT_FALSE(standard->isEnabled());
  EXPECT_TRUE(text("modelLabel").contains(QStringLiteral("uses the standard voice model")));
  EXPECT_EQ(readTakes(takesDir()).size(), 1u);
  // Both messages show whole: each label is as high as its wrapped text.
  QCoreApplication::processEvents();
  for (const char* name : {"adaptStep", "modelLabel"}) {
    auto* label = child<QLabel>(name);
    // heightForWidth gives the height the wrapped text needs at the label's present width, so a
    // smaller label would cut off a line.
    EXPECT_GE(label->height(), label->heightForWidth(label->width())) << name << ": " << label->text().toStdString();
  }
}

// With no sound server the message names it, as the calculator's does.
TEST_F(TrainingWindowTest, WithoutASoundServerTheMicrophoneMessageSaysSo) {
  QTemporaryDir pulse;
  // Points the PulseAudio client at a socket that does not exist, so the result does not depend on
  // a server running on the test machine.
  qputenv("PULSE_SERVER", ("unix:" + pulse.path() + "/no-server-here").toLocal8Bit());
  QFile config(pulse.filePath(QStringLiteral("client.conf")));
  ASSERT_TRUE(config.open(QIODevice::WriteOnly));
  // Without this the client library could start a server of its own, and the expected failure
  // would not come.
  config.write("autospawn = no\n");
  config.close();
  qputenv("PULSE_CLIENTCONFIG", config.fileName().toLocal8Bit());
  open();
  EXPECT_EQ(record(""), TakeState::Refused);
  EXPECT_TRUE(text("verdictLabel").contains(
      QStringLiteral("The microphone could not be used: no sound server is running (PulseAudio or PipeWire)")))
      << text("verdictLabel").toStdString();
  // The variables are process wide and would reach the tests that run after this one.
  qunsetenv("PULSE_SERVER");
  qunsetenv("PULSE_CLIENTCONFIG");
}

// Two windows on one takes folder (the shortcut pressed twice): each keeps
// its take, and the list holds both, whichever saved last; a take kept in
// one is known to the other once it saves.
TEST(TakesFolder, TwoStoresOnOneFolderLoseNoTake) {
  QTemporaryDir dir;
  const std::vector<std::string> phrases = {"five plus three equals", "toggle", "seven times two equals"};
  const std::vector<std::int16_t> samples(16000, 100);
  TakeStore first(dir.path(), phrases);
  // Built before the first store saves, so it starts out knowing of no takes and has to pick up
  // the other's take from the folder when it saves.
  TakeStore second(dir.path(), phrases);
  first.saveTake(0, samples);
  second.saveTake(1, samples);
  const std::vector<Take> listed = readTakes(dir.path().toStdString());
  ASSERT_EQ(listed.size(), 2u);
  EXPECT_EQ(listed[0], (Take{TakeStore::wavName(0), phrases[0]}));
  EXPECT_EQ(listed[1], (Take{TakeStore::wavName(1), phrases[1]}));
  // The second store learned of take 0 while saving its own take 1.
  EXPECT_TRUE(second.hasTake(0));
  // The first window redoes its take: the second's stays listed.
  first.saveTake(0, samples);
  EXPECT_EQ(readTakes(dir.path().toStdString()).size(), 2u);
  // A fresh store sees what a newly started window would: both takes listed, with their files in
  // place.
  EXPECT_EQ(TakeStore(dir.path(), phrases).takeCount(), 2);
}

// Adapting from the window: the takes of the folder, the model put in
// place or, cancelled, the model in use left as it was.
class WindowAdaptation : public TrainingWindowTest {
protected:
  // Takes already in the folder, as a session before this one left them.
  void keepTakes() {
    // This also creates the data folder above the takes, which modelInUse() needs. A test that
    // uses both therefore calls keepTakes() first.
    ASSERT_TRUE(QDir().mkpath(userTakesDir()));
    const std::vector<std::string> audio = {clips().fivePlusThree, clips().toggle, clips().sevenTimesTwo};
    std::vector<Take> takes;
    for (std::size_t i = 0; i < audio.size(); ++i) {
      const std::string wav = TakeStore::wavName(static_cast<int>(i));
      // The file names come from the store, so the window finds these takes under the names it
      // would have given them: index 0 is take-01.wav.
      ASSERT_TRUE(QFile::copy(QString::fromStdString(audio[i]), userTakesDir() + "/" + QString::fromStdString(wav)));
      takes.push_back({wav, kPhrases[i]});
    }
    writeTakes(takesDir(), takes);
  }
  // A model in use before adapting, told apart by its README.
  void modelInUse() {
    const std::filesystem::path standard = standardModel(ORVIM_PROGRAM_DIR).acousticModelDir;
    // Copies a complete, usable model, so the tests can also check that it is still intact
    // afterwards. Just the last folder of the target is created by the copy.
    std::filesystem::copy(standard, userModelDir().toStdString());
    QFile readme(userModelDir() + QStringLiteral("/README"));
    ASSERT_TRUE(readme.open(QIODevice::WriteOnly | QIODevice::Truncate));
    readme.write("the model in use before\n");
  }
  // A missing file gives an empty array, so a model that was removed by mistake fails the
  // comparison with the text written above.
  QByteArray readme() {
    QFile f(userModelDir() + QStringLiteral("/README"));
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
  }
};

TEST_F(WindowAdaptation, PutsTheAdaptedModelInPlaceAndSaysTheCalculatorUsesIt) {
  keepTakes();
  open();
  EXPECT_EQ(window->currentIndex(), 2) << "all takes there: the last phrase is shown";
  QSignalSpy done(window.get(), &TrainingWindow::adaptationFinished);
  auto* adapt = child<QPushButton>("adaptButton");
  ASSERT_TRUE(adapt->isEnabled());
  adapt->click();
  // Checked straight after the click: the buttons must change before the work goes on in the
  // background, or a second click could start another run.
  EXPECT_FALSE(adapt->isEnabled());
  EXPECT_TRUE(child<QPushButton>("cancelButton")->isEnabled());
  EXPECT_FALSE(child<QPushButton>("recordButton")->isEnabled()) << "the takes are read while adapting";
  // The adaptation really runs here, which explains the long limit.
  ASSERT_TRUE(QTest::qWaitFor([&] { return !done.isEmpty(); }, 120000));
  // The signal's first argument tells whether the adaptation succeeded. On failure the step label
  // is printed, as it holds the reason.
  ASSERT_TRUE(done[0][0].toBool()) << text("adaptStep").toStdString();
  // Three takes are fewer than a useful model needs: asked first, and
  // counted in English.
  ASSERT_EQ(fewTakesQuestions.size(), 1u);
  EXPECT_TRUE(fewTakesQuestions[0].startsWith(QStringLiteral("You have recorded 3 takes. A model adapted to fewer "
                                                             "than 15 takes")))
      << fewTakesQuestions[0].toStdString();
  EXPECT_TRUE(text("adaptStep").contains(QStringLiteral("adapted to 3 takes"))) << text("adaptStep").toStdString();
  // nullopt means that no problem was found, so the new model passes the check for damaged models.
  EXPECT_EQ(acousticModelProblem(userModelDir().toStdString()), std::nullopt);
  EXPECT_TRUE(text("modelLabel").contains(QStringLiteral("adapted to your voice"))) << text("modelLabel").toStdString();
  EXPECT_TRUE(child<QPushButton>("standardButton")->isEnabled());
  EXPECT_FALSE(child<QPushButton>("cancelButton")->isEnabled());
  EXPECT_TRUE(child<QPushButton>("recordButton")->isEnabled());
}

TEST_F(WindowAdaptation, FewerTakesThanAUsefulModelNeedsAreAskedAboutAndNoStopsIt) {
  keepTakes();
  modelInUse();
  open();
  // Set after open() and still in effect, because the window's callback reads it when the question
  // is asked.
  adaptOnFewTakes = false;
  QSignalSpy done(window.get(), &TrainingWindow::adaptationFinished);
  child<QPushButton>("adaptButton")->click();
  ASSERT_EQ(fewTakesQuestions.size(), 1u);
  // The answer was no, so there is no signal to wait for. The pause gives an adaptation started by
  // mistake time to show itself.
  QTest::qWait(300);
  EXPECT_TRUE(done.isEmpty());
  EXPECT_TRUE(child<QPushButton>("adaptButton")->isEnabled()) << "no adaptation is running";
  EXPECT_EQ(readme(), "the model in use before\n");
}

TEST(TakesText, CountsReadAsEnglish) {
  EXPECT_EQ(takesText(0), "0 takes");
  EXPECT_EQ(takesText(1), "1 take");
  EXPECT_EQ(takesText(2), "2 takes");
  EXPECT_EQ(takesText(15), "15 takes");
}

TEST_F(WindowAdaptation, CancelledLeavesTheModelInUseAndSaysWhy) {
  keepTakes();
  modelInUse();
  open();
  QSignalSpy done(window.get(), &TrainingWindow::adaptationFinished);
  child<QPushButton>("adaptButton")->click();
  // Follows the first click without a return to the event loop, so the cancel arrives at the
  // earliest moment a user could give it. The question about few takes has been answered by then.
  child<QPushButton>("cancelButton")->click();
  // A cancelled run also ends with the finished signal, with false as its first argument.
  ASSERT_TRUE(QTest::qWaitFor([&] { return !done.isEmpty(); }, 60000));
  EXPECT_FALSE(done[0][0].toBool());
  EXPECT_TRUE(text("adaptStep").contains(QStringLiteral("cancelled"))) << text("adaptStep").toStdString();
  // The README tells the old model from the standard one it was copied from, and the check below
  // shows that its other files are not damaged either.
  EXPECT_EQ(readme(), "the model in use before\n");
  EXPECT_EQ(acousticModelProblem(userModelDir().toStdString()), std::nullopt);
  EXPECT_TRUE(child<QPushButton>("adaptButton")->isEnabled());
}

// A microphone that never pauses: the take ends at the length limit.
TEST(TakeRecording, EndsAtTheLengthLimitWhenThereIsNoPause) {
  QTemporaryDir dir;
  const std::string noise = dir.filePath(QStringLiteral("noise.wav")).toStdString();
  // Thirty seconds of noise whose level swings three times a second without falling silent, so no
  // pause long enough to end the take turns up.
  ASSERT_EQ(std::system(("sox -n -r 16000 -c 1 -b 16 -e signed-integer '" + noise +
                         "' synth 30 pinknoise tremolo 3 60 gain -12 2>/dev/null")
                            .c_str()),
            0);
  // Read as fast as possible, so the limit has to be measured in samples and not by the clock, and
  // the test need not wait in real time.
  TakeRecorder recorder([noise] { return std::make_unique<WavFileSource>(noise, WavPacing::AsFastAsRead); });
  std::optional<RecordedTake> take;
  QObject::connect(&recorder, &TakeRecorder::finished, [&take](const RecordedTake& t) { take = t; });
  recorder.start();
  ASSERT_TRUE(QTest::qWaitFor([&take] { return take.has_value(); }, 20000));
  EXPECT_EQ(take->end, RecordingEnd::LengthLimit);
  const double limit = TakeRecorder::kLimitSeconds;
  EXPECT_GE(seconds(take->samples), limit);
  // The end may overshoot by less than 0.1 seconds, which is 1600 samples, since audio arrives in
  // blocks.
  EXPECT_LT(seconds(take->samples), limit + 0.1);
  EXPECT_FALSE(recorder.recording());
}

TEST(TakePlayback, WithoutASoundServerIsAMessage) {
  qputenv("PULSE_SERVER", "unix:/nonexistent/native");
  TakePlayer player;
  QSignalSpy failed(&player, &TakePlayer::failed);
  QSignalSpy finished(&player, &TakePlayer::finished);
  player.play(std::vector<std::int16_t>(8000, 100));
  // Waits for either signal, so a playback that wrongly succeeds ends the wait at once instead of
  // using up the 15 seconds.
  ASSERT_TRUE(QTest::qWaitFor([&] { return !failed.isEmpty() || !finished.isEmpty(); }, 15000));
  // Put before the assertions, so that a failure there cannot leave the variable set for later
  // tests.
  qunsetenv("PULSE_SERVER");
  ASSERT_EQ(failed.size(), 1);
  EXPECT_TRUE(failed[0][0].toString().startsWith(QStringLiteral("The take cannot be played: "))) << failed[0][0].toString().toStdString();
  EXPECT_FALSE(player.playing());
}

TEST(TakeFiles, AWavIsWrittenWholeAndReadsBackAsWritten) {
  QTemporaryDir dir;
  std::vector<std::int16_t> samples(16000);
  for (std::size_t i = 0; i < samples.size(); ++i) {
    // A sine with a peak of 20000, so positive and negative samples both occur and a mix-up of
    // sign or byte order would show.
    samples[i] = static_cast<std::int16_t>(std::lround(20000.0 * std::sin(static_cast<double>(i) * 0.05)));
  }
  // The two ends of the 16 bit range, where scaling or a change of sign would go wrong first.
  samples[3] = -32768;
  samples[4] = 32767;
  const QString path = dir.filePath(QStringLiteral("t.wav"));
  writeWavAtomically(path, samples);
  EXPECT_EQ(WavFileSource::readAll(path.toStdString()), samples);
  // Written over, the file holds the new take and nothing else is left.
  writeWavAtomically(path, {1, 2, 3});
  // Three samples over 16000: had the old file been overwritten in place without being cut, its
  // tail would still follow.
  EXPECT_EQ(WavFileSource::readAll(path.toStdString()), (std::vector<std::int16_t>{1, 2, 3}));
  EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{QStringLiteral("t.wav")});
}

// For a person who cannot see the window: the phrase and the verdicts are
// said, the buttons are called in words, the phrase can be reached.
QStringList announcedWhile(const TrainingWindow& w, const std::function<void()>& action, int waitMs = 50) {
  // The spy is connected before the action, so what is said during the click is caught and what
  // was said earlier is left out.
  QSignalSpy spy(&w.announcer(), &Announcer::announced);
  action();
  // Runs the event loop for a moment, so that announcements made a little after the action are
  // collected too.
  QTest::qWait(waitMs);
  QStringList said;
  for (const QList<QVariant>& args : spy) said << args.at(0).toString();
  return said;
}

TEST_F(TrainingWindowTest, OpeningAndNextSayThePhraseToReadAndWhereItStands) {
  TrainingWindow& w = open();
  // Waits for the opening announcement to arrive, so that it cannot land among those collected
  // below.
  EXPECT_TRUE(QTest::qWaitFor([&] { return w.announcer().message() == QStringLiteral("five plus three equals. Phrase 1 of 3"); },
                              3000))
      << w.announcer().message().toStdString();
  // The whole list is compared, so saying the phrase twice would fail as well.
  EXPECT_EQ(announcedWhile(w, [&] { child<QPushButton>("nextButton")->click(); }),
            QStringList{QStringLiteral("toggle. Phrase 2 of 3")});
  EXPECT_EQ(announcedWhile(w, [&] { child<QPushButton>("previousButton")->click(); }),
            QStringList{QStringLiteral("five plus three equals. Phrase 1 of 3")});
}

TEST_F(TrainingWindowTest, AVerdictIsSaidAsTheWindowShowsIt) {
  TrainingWindow& w = open();
  // Lets the opening announcement pass first, so the spy below starts with what the recording
  // brings.
  ASSERT_TRUE(QTest::qWaitFor([&] { return !w.announcer().message().isEmpty(); }, 3000));
  QSignalSpy spy(&w.announcer(), &Announcer::announced);
  EXPECT_EQ(record(clips().missing), TakeState::Refused);
  QTest::qWait(50);
  ASSERT_FALSE(spy.isEmpty());
  // The last announcement is taken, because others may come before the verdict.
  const QString said = spy.back().at(0).toString();
  EXPECT_TRUE(said.startsWith(QStringLiteral("The microphone could not be used: "))) << said.toStdString();
  // The verdict line is the window's status bar, read as its words.
  QAccessibleInterface* verdict = QAccessible::queryAccessibleInterface(child<QLabel>("verdictLabel"));
  EXPECT_EQ(verdict->role(), QAccessible::StatusBar);
  ASSERT_NE(verdict->textInterface(), nullptr);
  // The range 0 to -1 asks for the whole text. It equals what was said, so neither carries the
  // markup the label uses for colour.
  EXPECT_EQ(verdict->textInterface()->text(0, -1), said);
}

TEST_F(TrainingWindowTest, ButtonsAreCalledInWordsAndThePhraseIsReachedByTab) {
  TrainingWindow& w = open();
  const std::vector<std::pair<const char*, const char*>> names{
      {"recordButton", "Record"}, {"playButton", "Play back"}, {"previousButton", "Previous"}, {"nextButton", "Next"}};
  for (const auto& [button, name] : names) {
    QAccessibleInterface* face = QAccessible::queryAccessibleInterface(child<QPushButton>(button));
    // The accessible name is the bare word, without the symbol or the mnemonic marker that belong
    // to the caption on screen.
    EXPECT_EQ(face->text(QAccessible::Name), QLatin1String(name)) << button;
  }
  EXPECT_TRUE(caption("recordButton").startsWith(QStringLiteral("●"))) << "the symbol stays on screen";
  micWav = clips().fivePlusThree;
  child<QPushButton>("recordButton")->click();
  // The name has to follow the button's state, or a screen reader would still call it "Record"
  // during a recording.
  EXPECT_EQ(QAccessible::queryAccessibleInterface(child<QPushButton>("recordButton"))->text(QAccessible::Name),
            QStringLiteral("Stop"));
  // Ends the recording, so the rest of the test looks at a window at rest.
  child<QPushButton>("recordButton")->click();

  EXPECT_EQ(QAccessible::queryAccessibleInterface(&w)->role(), QAccessible::Window);
  auto* phrase = child<QLabel>("phraseLabel");
  EXPECT_TRUE(phrase->focusPolicy() & Qt::TabFocus);
  QAccessibleInterface* face = QAccessible::queryAccessibleInterface(phrase);
  EXPECT_TRUE(face->text(QAccessible::Name).contains(QStringLiteral("five plus three equals")));
  EXPECT_EQ(face->text(QAccessible::Description), QStringLiteral("Phrase 1 of 3"));
}

// "Say:" in a colour that reads on the card: measured in a grab of it.
TEST_F(TrainingWindowTest, TheSayCaptionReadsAtFourAndAHalfToOne) {
  TrainingWindow& w = open();
  QLabel* say = nullptr;
  for (QLabel* label : w.findChildren<QLabel*>()) {
    if (label->text() == QStringLiteral("Say:")) say = label;
  }
  ASSERT_NE(say, nullptr);
  const QImage image = say->grab().toImage();
  // Counts how often each colour occurs in the grabbed image. The glyphs cover less of it than the
  // space around them, so the most frequent colour is taken as the background.
  std::map<QRgb, int> counts;
  for (int y = 0; y < image.height(); ++y) {
    for (int x = 0; x < image.width(); ++x) ++counts[image.pixel(x, y)];
  }
  const QColor background(std::max_element(counts.begin(), counts.end(), [](const auto& a, const auto& b) {
                            return a.second < b.second;
                          })->first);
  double best = 1;
  // Smoothed edges blend text and background and so have less contrast than the text itself. The
  // highest ratio found is the one for the full text colour.
  for (const auto& [pixel, n] : counts) best = std::max(best, contrastRatio(QColor(pixel), background));
  RecordProperty("ratio", std::to_string(best));
  // 4.5 to 1 is the least contrast that WCAG level AA asks of text of normal size.
  EXPECT_GE(best, 4.5);
}

int main(int argc, char** argv) {
  // Has to come before the QApplication, which loads its platform plugin while it is being
  // constructed.
  orvim::test::useOffscreenPlatform();
  // Widgets need an application object for as long as they live, so the tests run from this main
  // while it is in scope.
  QApplication app(argc, argv);
  testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
