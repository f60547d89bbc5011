// The main window headless: its controls where the layout puts them, the
// start-up sequence and its error report, the date line, the keypad and
// keyboard, saving the skin colours, and the exit.

#include "app/fMain.h"
#include "platform/Desktop.h"
#include "platform/DisplayBox.h"
#include "platform/FontFit.h"
#include "platform/Label.h"
#include "platform/Shape.h"
#include "platform/DragStrip.h"
#include "platform/QtMessageBox.h"
#include "tests/support/FakeServices.h"
#include "tests/support/QuietVoice.h"
#include "tests/support/OffscreenDpi.h"
#include "speech/whisper/WhisperModel.h"

#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QApplication>
#include <QClipboard>
#include <QFontMetrics>
#include <QImage>
#include <QLabel>
#include <QContextMenuEvent>
#include <QMenu>
#include <QMessageBox>
#include <QTemporaryDir>
#include <QFile>
#include <QFileInfo>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <memory>

using namespace orvim;
using namespace orvim::test;

namespace {

// Shared set-up for the tests below: fake boxes and settings, voice options, and the window built
// from them. Members are destroyed in reverse order, so boxes, settings and ends, declared ahead
// of window, are still alive while the window is torn down. Keep that order, and don't move a
// Harness once started: the callback given to the window holds its address.
struct Harness {
  ScriptedMessageBox boxes;
  MemorySettingsStore settings;
  // Counts how often the window asked for the program to end. The callback only counts, so the
  // test process runs on after an exit and the test can compare with exactly 1.
  int ends = 0;
  std::unique_ptr<fMain> window;

  // These three are read when start() builds the window, so a test that wants another model, scale
  // or program directory must change them before calling start().
  VoiceInputSettings voice = quietVoice();
  // 15 twips per pixel is 96 dpi, since an inch has 1440 twips and 1440 / 15 = 96.
  TwipsScale scale{15, 15};
  std::string programDir = ORVIM_GRAMMAR_DIR;

  // Starts the window and waits for the last loading step, speech start,
  // which runs after the first paint (unless loading stopped before it).
  fMain& start(bool loadingRunsToTheEnd = true) {
    window = std::make_unique<fMain>(scale, MainServices{boxes, settings, [this] { ++ends; }, voice, programDir});
    window->startUp();
    // EXPECT is used here because the ASSERT macros return without a value and don't compile in a
    // function that returns a reference. A start that times out is therefore recorded as a
    // failure, and the test still goes on with the window.
    if (loadingRunsToTheEnd) {
      EXPECT_TRUE(QTest::qWaitFor([this] { return window->voiceStartHasRun(); }, 10000));
    } else {
      // There is no event to wait for when loading is meant to stop early, so events are processed
      // for a fixed 200 ms and the flag must still be unset afterwards.
      QTest::qWait(200);
      EXPECT_FALSE(window->voiceStartHasRun());
    }
    return *window;
  }
};

// Turns a display's text into a std::string, which compares directly with the literals below and
// which GoogleTest prints readably on failure.
std::string text(const QLineEdit* box) { return box->text().toStdString(); }

}  // namespace

// One row of the geometry table. The name is the Qt object name the control is looked up by, index
// in brackets included, as in "Command1(15)".
struct Placement {
  const char* name;
  int left, top, width, height;  // twips; width 0: sized to its text
};

// GoogleTest finds this overload through the argument's type and prints the row's name in its
// messages; otherwise it would dump the struct's bytes. The other PrintTo functions below serve
// the same purpose.
void PrintTo(const Placement& p, std::ostream* os) { *os << p.name; }

class ControlGeometry : public testing::TestWithParam<Placement> {};

// Runs once per table row, each with a window of its own. The control is found by object name, so
// renaming a control in the window breaks its row at the null check, not at the coordinates.
TEST_P(ControlGeometry, StandsWhereTheLayoutPutsItAtFifteenTwipsPerPixel) {
  Harness h;
  fMain& w = h.start();
  const Placement& p = GetParam();
  auto* control = w.findChild<QWidget*>(QLatin1String(p.name));
  ASSERT_NE(control, nullptr) << p.name;
  // Rounds to the nearest pixel. The rows in the table divide evenly by 15, for example 2445 / 15
  // = 163 and 165 / 15 = 11; a new row with an odd remainder would be rounded here and must be
  // rounded alike by the window.
  const auto px = [](double twips) { return static_cast<int>(std::nearbyint(twips / 15.0)); };
  EXPECT_EQ(control->x(), px(p.left)) << p.name;
  EXPECT_EQ(control->y(), px(p.top)) << p.name;
  // Rows with width 0 are labels whose size depends on the font, so only their position is
  // compared exactly. LabelsSizedToTheirTextKeepTheLayoutsSizes checks three such sizes with a
  // tolerance.
  if (p.width > 0) {
    EXPECT_EQ(control->width(), px(p.width)) << p.name;
    EXPECT_EQ(control->height(), px(p.height)) << p.name;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Table, ControlGeometry,
    testing::Values(Placement{"cmdTIn(0)", 2445, 120, 300, 165}, Placement{"cmdTOut(1)", 2685, 120, 300, 165},
                    Placement{"Shape2", 270, 315, 315, 315}, Placement{"labelToggle", 360, 390, 0, 0},
                    Placement{"Shape3", 645, 315, 315, 315}, Placement{"labelSave", 735, 390, 0, 0},
                    Placement{"Image2", 1065, 330, 3645, 360}, Placement{"Shape1", 4785, 330, 315, 315},
                    Placement{"labelExit", 4890, 390, 0, 0}, Placement{"tResult", 210, 795, 4935, 675},
                    Placement{"tval(0)", 210, 1635, 1935, 405}, Placement{"toper", 2370, 1635, 615, 405},
                    Placement{"tval(1)", 3210, 1635, 1935, 405}, Placement{"labelSwitch", 2325, 2115, 0, 0},
                    Placement{"cmdLOut(0)", 120, 2160, 165, 300}, Placement{"cmdOut(0)", 5160, 2160, 165, 300},
                    Placement{"cmdLIn(1)", 120, 2400, 165, 300}, Placement{"cmdIn(1)", 5160, 2400, 165, 300},
                    Placement{"Label1", 1560, 2490, 3495, 375}, Placement{"Command1(15)", 330, 2355, 1095, 495},
                    Placement{"Command1(19)", 3930, 2955, 1095, 495}, Placement{"Command1(0)", 1530, 5355, 1095, 495},
                    Placement{"Command1(13)", 3930, 5355, 1095, 495}, Placement{"labelStatus", 465, 5970, 0, 0},
                    Placement{"cmdBOut(0)", 2445, 6600, 300, 165}, Placement{"cmdBIn(0)", 2685, 6600, 300, 165}),
    [](const testing::TestParamInfo<Placement>& row) {
      // GoogleTest accepts only letters, digits and underscores in a parameter name, and names
      // must differ within the suite. "Command1(15)" becomes "Command1_15_", so the index keeps
      // rows of one control array apart.
      std::string name = row.param.name;
      for (char& c : name) {
        // The cast matters because isalnum has undefined behaviour for a negative char value.
        if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
      }
      return name;
    });

// Pins what a user sees after an undisturbed start. The last check also makes sure that no message
// box was opened on the way, since the scripted boxes record whatever is shown.
TEST(MainWindow, OpensAt360By459PixelsWithItsInitialTexts) {
  Harness h;
  fMain& w = h.start();
  EXPECT_TRUE(w.isVisible());
  EXPECT_EQ(w.size(), QSize(360, 459));
  EXPECT_EQ(w.windowTitle(), QStringLiteral("Voice-Driven Calculator"));
  EXPECT_EQ(text(w.tResult), "0");
  EXPECT_EQ(text(w.tval[0]), "0");
  EXPECT_EQ(text(w.tval[1]), "0");
  EXPECT_EQ(text(w.toper), "");
  EXPECT_EQ(w.labelStatus->text(), QStringLiteral("Ready to roll."));
  EXPECT_EQ(w.labelSwitch->text(), QStringLiteral("Stop Voice Recognition"));
  for (int i = 0; i < kKeypadCommandCount; ++i) {
    EXPECT_FALSE(w.Command1[i]->accessibleName().isEmpty()) << i;
  }
  EXPECT_TRUE(h.boxes.shown.empty());
}

TEST(MainWindow, LabelsSizedToTheirTextKeepTheLayoutsSizes) {
  // The stand-in fonts must keep the captions about as large as the layout
  // drew them: a missing font package or a narrower stand-in shows here.
  struct Expected {
    Label* label;
    int widthTwips, heightTwips;
  };
  Harness h;
  fMain& w = h.start();
  for (const Expected& e : {Expected{w.labelSwitch, 2460, 240}, Expected{w.labelStatus, 1410, 240},
                            Expected{w.labelExit, 135, 195}}) {
    // The width may differ by 8 percent plus one pixel, because fonts vary between machines. For
    // labelSwitch that is 2460 / 15 = 164 pixels, give or take 14.12; for the narrow labelExit it
    // is 9 pixels, give or take 1.72.
    const double width = e.widthTwips / 15.0;
    EXPECT_NEAR(e.label->width(), width, width * 0.08 + 1) << e.label->objectName().toStdString();
    // A height may be off by one whole pixel but not by two; the extra 0.01 keeps the comparison
    // from hanging on floating-point equality.
    EXPECT_NEAR(e.label->height(), e.heightTwips / 15.0, 1.01) << e.label->objectName().toStdString();
  }
}

TEST(MainWindow, ShowsTheDateAndTimeRightAfterStartUp) {
  Harness h;
  fMain& w = h.start();
  const QString line = w.Label1->text();
  EXPECT_FALSE(line.isEmpty());
  // The exact line depends on the moment the test runs, so only its presence and a colon are
  // checked, together with the one-second timer that refreshes it.
  EXPECT_TRUE(line.contains(QLatin1Char(':'))) << line.toStdString();  // the time
  EXPECT_TRUE(w.Timer1.isActive());
  EXPECT_EQ(w.Timer1.interval(), 1000);
}

TEST(MainWindow, PaintsTheDefaultGreySkinWithoutStoredSettings) {
  Harness h;
  fMain& w = h.start();
  const RasterImage& skin = w.retainedImage();
  // The pixels are 0xAARRGGBB with full opacity: 0x96 is 150, 0x05 is 5 and 0x32 is 50. Grey means
  // the three components are equal. If a default colour changes, these values and the defaults
  // expected in the overflow test must change with it.
  EXPECT_EQ(skin.pixel(0, 0), 0xFF969696u);    // stop 0: 150 grey at the left edge
  EXPECT_EQ(skin.pixel(180, 200), 0xFF050505u);  // stop 1 where the second band starts
  EXPECT_EQ(skin.pixel(300, 458), 0xFF323232u);  // stop 2 where the third band starts
  // The last column lies just short of the final stop, so its exact value would depend on
  // rounding; anything above 190 shows that the gradient runs towards 200.
  EXPECT_GT(skin.pixel(359, 10) & 0xFF, 190u);   // nearly stop 3, 200, at the right edge
  EXPECT_TRUE(h.boxes.shown.empty());
  // Falling back to defaults must not store them: the settings are written only when the user
  // saves.
  EXPECT_EQ(h.settings.writes, 0);
}

TEST(MainWindow, LeavesOnlyTheEightRestingArrowsShowing) {
  Harness h;
  fMain& w = h.start();
  // Each entry holds two pictures of one arrow, the resting one at index 0 and the other at index
  // 1. A completed start leaves index 0 visible and hides index 1.
  for (const auto& pair : w.arrows.images) {
    EXPECT_TRUE(pair[0]->isVisible());
    EXPECT_FALSE(pair[1]->isVisible());
  }
}

TEST(StartUp, AStoredComponentBeyondSixteenBitsIsReportedOnceAndTheWindowStillOpens) {
  Harness h;
  h.settings.entries[{"Orvim", "skin0", "g"}] = "77";
  // 40000 is above 32767, the largest signed 16-bit value, so reading this entry fails with
  // "Overflow". The entry before it and the one after it show which values survive the failure.
  h.settings.entries[{"Orvim", "skin1", "r"}] = "40000";
  h.settings.entries[{"Orvim", "skin2", "b"}] = "9";
  // Passing false because the error ends the loading sequence before voice start; waiting for that
  // step would run into the timeout.
  fMain& w = h.start(false);
  ASSERT_EQ(h.boxes.shown.size(), 1u);
  EXPECT_EQ(h.boxes.shown[0].text,
            "Error loading SAPI objects! Please make sure SAPI5.1 is correctly installed: Overflow");
  EXPECT_EQ(h.boxes.shown[0].icon, MsgIcon::Critical);
  EXPECT_EQ(h.boxes.shown[0].buttons, MsgButtons::Ok);
  EXPECT_EQ(h.boxes.shown[0].caption, "Orvim");
  EXPECT_TRUE(w.isVisible());
  // Loaded before the failure: kept; the failing one and later: defaults.
  EXPECT_EQ(w.palette().SkinGreen[0], 77);
  // 5 and 50 are the defaults of these components. The stored 9 for skin2 is not taken, since
  // reading stopped at skin1.
  EXPECT_EQ(w.palette().SkinRed[1], 5);
  EXPECT_EQ(w.palette().SkinBlue[2], 50);
  // The later steps never ran: all sixteen arrows still show, but the trays
  // keep a usable step.
  for (const auto& pair : w.arrows.images) {
    EXPECT_TRUE(pair[0]->isVisible());
    EXPECT_TRUE(pair[1]->isVisible());
  }
  EXPECT_EQ(w.SlideStep, 60);
  // Opaque black is the picture before any skin was painted; a completed start has 0xFF969696 at
  // this pixel.
  EXPECT_EQ(w.retainedImage().pixel(0, 0), 0xFF000000u);  // no first skin paint
  EXPECT_FALSE(w.Label1->text().isEmpty());
  EXPECT_EQ(text(w.tResult), "0");
}

TEST(StartUp, WithoutTheSpeechModelTheReportComesOnceAndEverythingButVoiceWorks) {
  Harness h;
  // Neither path exists, so voice start fails while the earlier loading steps succeed. start()
  // still waits normally, because the step does run and reports its error.
  h.voice.model = SpeechModelPaths{"/nonexistent/model", "/nonexistent/model/dict"};
  fMain& w = h.start();
  ASSERT_EQ(h.boxes.shown.size(), 1u);
  // rfind with start position 0 can match only at the beginning, which makes it a starts-with
  // test; 0 is the position found. The rest of the message depends on the speech library.
  EXPECT_EQ(h.boxes.shown[0].text.rfind("Error loading SAPI objects! Please make sure SAPI5.1 is correctly installed: ", 0),
            0u);
  // The fixed beginning is 77 characters long, so a size above 80 means that at least four more
  // characters of the error's own text follow it.
  EXPECT_GT(h.boxes.shown[0].text.size(), 80u);  // followed by the error's own text
  EXPECT_EQ(h.boxes.shown[0].icon, MsgIcon::Critical);
  EXPECT_TRUE(w.isVisible());
  EXPECT_FALSE(w.GrammarLoaded());
  // Without a grammar there is nothing to switch: the click leaves the caption as it is and opens
  // no second box.
  QTest::mouseClick(w.labelSwitch, Qt::LeftButton);
  EXPECT_EQ(w.labelSwitch->text(), QStringLiteral("Stop Voice Recognition"));
  EXPECT_EQ(h.boxes.shown.size(), 1u);
  QTest::mouseClick(w.Command1[7], Qt::LeftButton);
  EXPECT_EQ(text(w.tResult), "7");
  EXPECT_EQ(w.retainedImage().pixel(0, 0), 0xFF969696u);  // the skin was painted
}

// The Whisper model asked for cannot be used: the reason reaches the status
// line, PocketSphinx runs, and no box interrupts the start.
TEST(MainWindowEngine, TheStatusLineSaysWhyPocketSphinxRuns) {
  Harness h;
  // Asks for Whisper and replaces the factory that would load it, so the fallback can be tested
  // without a model on disk.
  h.voice.engine.engine = EngineChoice::Engine::Whisper;
  h.voice.engine.whisperFolder = "/models/broken";
  h.voice.engine.whisperName = "openai/whisper-tiny.en";
  // A model folder as Model::load finds it broken.
  h.voice.makeWhisper = [](const std::string&) -> std::unique_ptr<SpeechEngine> {
    throw whisper::ModelError("config.json: not JSON");
  };
  fMain& w = h.start();
  // The notice comes after start() has returned, so the test waits until the status line differs
  // from its initial text. The 30 seconds are an upper limit, not a delay.
  ASSERT_TRUE(QTest::qWaitFor([&] { return w.labelStatus->text() != QStringLiteral("Ready to roll."); }, 30000));
  // As much as the line holds, and the whole reason in its tooltip.
  const QString notice = QStringLiteral(
      "Voice runs on PocketSphinx: the Whisper model openai/whisper-tiny.en cannot be used: config.json: not JSON");
  // When the notice is cut, the last character shown is the ellipsis, which is not in the full
  // text. Dropping one character leaves a piece that must be the beginning of the notice; if
  // nothing was cut, this holds as well.
  EXPECT_TRUE(notice.startsWith(w.labelStatus->text().chopped(1))) << w.labelStatus->text().toStdString();
  EXPECT_TRUE(w.labelStatus->text().startsWith(QStringLiteral("Voice runs on PocketSphinx: ")))
      << w.labelStatus->text().toStdString();
  EXPECT_EQ(w.labelStatus->toolTip(), notice);
  EXPECT_TRUE(h.boxes.shown.empty());
  EXPECT_EQ(w.labelSwitch->text(), QStringLiteral("Stop Voice Recognition"));
  // The window works on, and so does voice input's switch.
  QTest::mouseClick(w.Command1[7], Qt::LeftButton);
  EXPECT_EQ(text(w.tResult), "7");
  QTest::mouseClick(w.labelSwitch, Qt::LeftButton);
  EXPECT_EQ(w.labelSwitch->text(), QStringLiteral("Start Voice Recognition"));
}

// A capture device that is never there.
class MissingMicrophone : public AudioSource {
public:
  // Fails as soon as the device is opened. read() and close() exist only to satisfy the interface,
  // and this error text reappears word for word in both messages checked below.
  void open() override { throw OrvimError(ErrorNumber::AudioDeviceUnavailable, "No audio capture device could be opened: none is there"); }
  std::size_t read(std::int16_t*, std::size_t) override { return 0; }
  void close() override {}
};

// The microphone is opened in the background, after the window is up: its
// failure still gets the start-up report, and a later click on "Start Voice
// Recognition" the switch's message with the caption put back.
TEST(StartUp, AMicrophoneThatCannotBeOpenedIsReportedOverTheOpenWindow) {
  Harness h;
  // The factory replaces the microphone before start(). Speech model and grammar load as usual, so
  // only the opening of the device fails.
  h.voice.microphone = [] { return std::make_unique<MissingMicrophone>(); };
  fMain& w = h.start();
  // The device is opened in the background, so the report may come after start() has returned;
  // checking the boxes at once would be a race.
  ASSERT_TRUE(QTest::qWaitFor([&] { return !h.boxes.shown.empty(); }, 15000));
  EXPECT_EQ(h.boxes.shown[0].text, "Error loading SAPI objects! Please make sure SAPI5.1 is correctly installed: "
                                   "No audio capture device could be opened: none is there; voice input is off");
  EXPECT_EQ(h.boxes.shown[0].icon, MsgIcon::Critical);
  EXPECT_TRUE(w.isVisible());
  // The grammar is loaded although the microphone failed, which is what lets the switch react to
  // the clicks below. In the test without a model the same click does nothing.
  ASSERT_TRUE(w.GrammarLoaded());
  QTest::mouseClick(w.labelSwitch, Qt::LeftButton);
  EXPECT_EQ(w.labelSwitch->text(), QStringLiteral("Start Voice Recognition"));
  QTest::mouseClick(w.labelSwitch, Qt::LeftButton);
  // The caption changes at the click, before the device has been tried again. Once the second
  // attempt has failed and its message is shown, it must read "Start" again, so this check has to
  // come before the wait.
  EXPECT_EQ(w.labelSwitch->text(), QStringLiteral("Stop Voice Recognition"));
  ASSERT_TRUE(QTest::qWaitFor([&] { return h.boxes.shown.size() == 2; }, 5000));
  // Here the device error follows the switch's own message after a blank line and ends in a full
  // stop, unlike the start-up report, which adds "; voice input is off".
  EXPECT_EQ(h.boxes.shown[1].text,
            "Failed to activate the grammar. It is possible that your audio device is used by other application."
            "\n\nNo audio capture device could be opened: none is there.");
  EXPECT_EQ(w.labelSwitch->text(), QStringLiteral("Start Voice Recognition"));
  QTest::mouseClick(w.Command1[7], Qt::LeftButton);
  EXPECT_EQ(text(w.tResult), "7");
}

// Two clicks go from listening to stopped and back. The empty box list at the end shows that
// restarting caused no error.
TEST(VoiceSwitch, StopsAndRestartsListening) {
  Harness h;
  fMain& w = h.start();
  ASSERT_TRUE(w.GrammarLoaded());
  QTest::mouseClick(w.labelSwitch, Qt::LeftButton);
  EXPECT_EQ(w.labelSwitch->text(), QStringLiteral("Start Voice Recognition"));
  QTest::mouseClick(w.labelSwitch, Qt::LeftButton);
  EXPECT_EQ(w.labelSwitch->text(), QStringLiteral("Stop Voice Recognition"));
  EXPECT_TRUE(h.boxes.shown.empty());
}

TEST(Voice, ARecognisedPhraseRunsThroughTheMainWindow) {
  Harness h;
  fMain& w = h.start();
  // Emitting the signal by hand stands in for the recogniser, so the path from phrase to
  // calculator is tested without any audio.
  emit w.voiceInput().recognized("five plus three equals");
  EXPECT_EQ(text(w.tResult), "8");
  EXPECT_EQ(w.labelStatus->text(), QStringLiteral("Result: five plus three equals"));
  // The answer must be queued before the phrase, because the question opens and is answered while
  // the signal is being handled. "No" leaves the colours unsaved.
  h.boxes.answers = {MsgResult::No};
  emit w.voiceInput().recognized("save colors");
  ASSERT_EQ(h.boxes.shown.size(), 1u);
  EXPECT_EQ(h.boxes.shown[0].caption, "You sure?");
  emit w.voiceInput().recognized("exit");
  EXPECT_EQ(h.ends, 1);
}

// 1 / 0 = shows 0 as the Parts have it, but the status line says it failed,
// by keys and by voice, until the next key or phrase.
TEST(StatusLine, AFailedCalculationSaysWhyUntilTheNextKeyOrPhrase) {
  Harness h;
  fMain& w = h.start();
  // A key sequence that ends in a failing calculation, with the status text it must leave.
  struct Typed {
    std::vector<Qt::Key> keys;
    const char* status;
  };
  // The rows are 1 / 0, 0 / 0, 2 ^ 1024 and -8 ^ 0.5. 2 ^ 1024 is just beyond the largest double,
  // which is about 1.797E+308. In the last row F9 sets the sign before the 8 is typed, and the
  // square root of a negative number is not real.
  for (const Typed& t : {Typed{{Qt::Key_1, Qt::Key_Slash, Qt::Key_0, Qt::Key_Equal}, "Division by zero is undefined"},
                         Typed{{Qt::Key_0, Qt::Key_Slash, Qt::Key_0, Qt::Key_Equal}, "Division by zero is undefined"},
                         Typed{{Qt::Key_2, Qt::Key_AsciiCircum, Qt::Key_1, Qt::Key_0, Qt::Key_2, Qt::Key_4,
                                Qt::Key_Equal},
                               "The result is too large for the calculator"},
                         Typed{{Qt::Key_F9, Qt::Key_8, Qt::Key_AsciiCircum, Qt::Key_0, Qt::Key_Period, Qt::Key_5,
                                Qt::Key_Equal},
                               "The power has no real result"}}) {
    for (Qt::Key key : t.keys) QTest::keyClick(w.tResult, key);
    EXPECT_EQ(text(w.tResult), "0");
    EXPECT_EQ(w.labelStatus->text(), QString::fromUtf8(t.status));
    // One further key is enough to bring back the ready text. Escape then clears the 5, so that
    // the next row starts from an empty calculation.
    QTest::keyClick(w.tResult, Qt::Key_5);
    EXPECT_EQ(w.labelStatus->text(), QStringLiteral("Ready to roll."));
    QTest::keyClick(w.tResult, Qt::Key_Escape);
  }
  // The words of one utterance arrive as phrases one after another.
  for (const char* phrase : {"two", "to the power of", "one zero two four equals"}) {
    emit w.voiceInput().recognized(phrase);
  }
  EXPECT_EQ(text(w.tResult), "0");
  EXPECT_EQ(w.labelStatus->text(), QStringLiteral("The result is too large for the calculator"));
  emit w.voiceInput().recognized("five plus three equals");
  EXPECT_EQ(text(w.tResult), "8");
  EXPECT_EQ(w.labelStatus->text(), QStringLiteral("Result: five plus three equals"));
}

// "two to the power of ten equals" in one breath arrives as three phrases; the
// status line shows them all, in order, and a long utterance is cut to fit.
TEST(StatusLine, ShowsTheWholeUtteranceCutToFit) {
  Harness h;
  fMain& w = h.start();
  // The second argument tells whether the phrase continues the utterance before it: false starts
  // the status line afresh, true appends to it. The calculator takes the phrases one by one either
  // way, giving 2 ^ 10 = 1024.
  emit w.voiceInput().recognized("two", false);
  emit w.voiceInput().recognized("to the power of", true);
  emit w.voiceInput().recognized("one zero equals", true);
  EXPECT_EQ(text(w.tResult), "1024");
  EXPECT_EQ(w.labelStatus->text(), QStringLiteral("Result: two to the power of one zero equals"));
  // A new utterance starts the line again.
  emit w.voiceInput().recognized("five plus three equals", false);
  EXPECT_EQ(w.labelStatus->text(), QStringLiteral("Result: five plus three equals"));
  // Together these three phrases are longer than the line can hold. The beginning must stay and
  // U+2026, the ellipsis, must mark the cut, with the label ending inside the window.
  emit w.voiceInput().recognized("one two three four five six seven eight nine", false);
  emit w.voiceInput().recognized("to the power of", true);
  emit w.voiceInput().recognized("zero point zero one two three four five six seven equals", true);
  const QString shown = w.labelStatus->text();
  EXPECT_TRUE(shown.startsWith(QStringLiteral("Result: one two three"))) << shown.toStdString();
  EXPECT_TRUE(shown.endsWith(QChar(0x2026))) << shown.toStdString();
  EXPECT_LE(w.labelStatus->geometry().right(), w.width());
}

TEST(Keypad, ClicksRunTheCalculator) {
  Harness h;
  fMain& w = h.start();
  // Indexes 0 to 9 are the digits, 10 is plus, 12 is times and 14 is equals, so this types 12 + 3
  // = and gives 15. After equals both the first operand and the operator are cleared.
  for (int index : {1, 2, 10, 3, 14}) QTest::mouseClick(w.Command1[index], Qt::LeftButton);
  EXPECT_EQ(text(w.tResult), "15");
  EXPECT_EQ(text(w.tval[0]), "0");
  EXPECT_EQ(text(w.toper), "");
  // Typing 5 after a result starts a new number instead of extending 15. The times key then leaves
  // 5 as the first operand and shows "*" as the pending operator.
  QTest::mouseClick(w.Command1[5], Qt::LeftButton);
  QTest::mouseClick(w.Command1[12], Qt::LeftButton);
  EXPECT_EQ(text(w.toper), "*");
  EXPECT_EQ(text(w.tval[0]), "5");
}

// A row holds keys with their modifiers, typed in order, and the text the result display must show
// at the end. Number pad keys carry KeypadModifier, as Qt reports them for real keys.
struct KeyCase {
  const char* name;
  std::vector<std::pair<Qt::Key, Qt::KeyboardModifiers>> keys;
  const char* result;
};

void PrintTo(const KeyCase& c, std::ostream* os) { *os << c.name; }

class Keyboard : public testing::TestWithParam<KeyCase> {};

TEST_P(Keyboard, RunsTheSameCommandsAsTheKeypad) {
  Harness h;
  fMain& w = h.start();
  w.tResult->setFocus();
  // Each key goes through the real event path of the display. Some rows tell near misses apart: in
  // DeleteClears a plus that survived Delete would make 9 instead of 2, and in PointAndPercent 5.5
  // percent gives 0.055.
  for (const auto& [key, modifiers] : GetParam().keys) QTest::keyClick(w.tResult, key, modifiers);
  EXPECT_EQ(text(w.tResult), GetParam().result);
}

INSTANTIATE_TEST_SUITE_P(
    Keys, Keyboard,
    testing::Values(
        KeyCase{"DigitsPlusEnter",
                {{Qt::Key_1, {}}, {Qt::Key_2, {}}, {Qt::Key_Plus, {}}, {Qt::Key_3, {}}, {Qt::Key_Return, {}}},
                "15"},
        KeyCase{"NumberPadTimesAndEnter",
                {{Qt::Key_4, Qt::KeypadModifier}, {Qt::Key_Asterisk, Qt::KeypadModifier},
                 {Qt::Key_2, Qt::KeypadModifier}, {Qt::Key_Enter, Qt::KeypadModifier}},
                "8"},
        KeyCase{"EqualsSignAndPower", {{Qt::Key_2, {}}, {Qt::Key_AsciiCircum, {}}, {Qt::Key_3, {}}, {Qt::Key_Equal, {}}},
                "8"},
        KeyCase{"BackspaceDeletes", {{Qt::Key_1, {}}, {Qt::Key_2, {}}, {Qt::Key_Backspace, {}}}, "1"},
        KeyCase{"EscapeClears", {{Qt::Key_7, {}}, {Qt::Key_Escape, {}}}, "0"},
        KeyCase{"DeleteClears",
                {{Qt::Key_7, {}}, {Qt::Key_Plus, {}}, {Qt::Key_Delete, {}}, {Qt::Key_2, {}}, {Qt::Key_Return, {}}},
                "2"},
        KeyCase{"F9ChangesSign", {{Qt::Key_F9, {}}, {Qt::Key_5, {}}}, "-5"},
        KeyCase{"PointAndPercent", {{Qt::Key_5, {}}, {Qt::Key_Period, {}}, {Qt::Key_5, {}}, {Qt::Key_Percent, {}}},
                "0.055"},
        KeyCase{"LettersDoNothing", {{Qt::Key_A, {}}, {Qt::Key_3, {}}}, "3"}),
    [](const testing::TestParamInfo<KeyCase>& row) { return std::string(row.param.name); });

// A plain test beside the parameterised ones; those run under the prefixed suite name
// Keys/Keyboard, so the two do not clash. The key goes to button 7, and the result must be the
// typed 9, not the button's own digit.
TEST(Keyboard, WorksWithTheFocusOnAKeypadButton) {
  Harness h;
  fMain& w = h.start();
  w.Command1[7]->setFocus();
  QTest::keyClick(w.Command1[7], Qt::Key_9);
  EXPECT_EQ(text(w.tResult), "9");
}

// The displays show their whole text: a text wider than its box is drawn in
// a smaller font, at 96 dpi and (the dpi120 runs) at 120 dpi alike.

namespace {

// The columns the box's text is drawn in: its dark pixels (the light
// yellow ground is 245 grey, black text's softened edges stay below 160) in
// the box as painted, inside the border; left -1 when nothing is drawn.
struct Ink {
  // Both are inclusive column numbers within the box. -1 marks an empty box, and
  // expectWholeTextShown stops on it before using the columns.
  int left = -1, right = -1;
};
// Renders the box into an image and scans it column by column, leaving out the outermost pixel on
// each side so that the border is not taken for text. One dark pixel is enough for a column, hence
// the break; left keeps the first hit and right moves on to the last.
Ink inkColumns(DisplayBox* box) {
  const QImage image = box->grab().toImage();
  Ink ink;
  for (int x = 1; x < image.width() - 1; ++x) {
    for (int y = 1; y < image.height() - 1; ++y) {
      if (qGray(image.pixel(x, y)) < 160) {
        if (ink.left < 0) ink.left = x;
        ink.right = x;
        break;
      }
    }
  }
  return ink;
}

// Free pixel columns the digits keep from the left edge of the box, and in
// twips from the right edge (5 pixels at 96 dpi, 6 at 120).
constexpr int kLeftClearance = 4;
constexpr double kRightClearanceTwips = 75;

// The box shows the whole of its text, clear of both edges, in the largest
// half-point size that lets it, and no smaller than 6 pt.
void expectWholeTextShown(DisplayBox* box) {
  // The clearance is given in twips so that it scales with the screen, while ink columns are
  // pixels; 75 twips at 15 per pixel are 5 pixels.
  const int rightClearance = TwipsScale::fromScreen().toPixelsX(kRightClearanceTwips);
  const QString shown = box->text();
  // Adds text, box width, font size and room to each failure reported from this function, which is
  // called from loops over several boxes and would otherwise not say which one failed.
  SCOPED_TRACE(box->objectName().toStdString() + " showing " + shown.toStdString() + " in " +
               std::to_string(box->width()) + " pixels at " + std::to_string(box->font().pointSizeF()) + " pt, room " +
               std::to_string(box->roomForText()));
  const Ink ink = inkColumns(box);
  ASSERT_GE(ink.left, 0) << "nothing drawn";
  EXPECT_GE(ink.left, kLeftClearance);
  // The last column is width - 1. A box 329 pixels wide with 5 pixels of clearance may therefore
  // have ink up to column 323.
  EXPECT_LE(ink.right, box->width() - 1 - rightClearance);
  // A text scrolled or cut by the box draws less than its whole width: a
  // character or more goes missing, more than the blank at its two ends.
  const QFontMetrics metrics(box->font(), box);
  // The advance width includes the blank beside the first and last character, so the ink is
  // slightly narrower than it. A third of the line height is allowed for that; a missing character
  // would cost more.
  EXPECT_GE(ink.right - ink.left + 1, metrics.horizontalAdvance(shown) - metrics.height() / 3);
  EXPECT_GE(box->font().pointSizeF(), 6.0);
  EXPECT_LE(box->font().pointSizeF(), box->layoutFont().pointSizeF());
  // A shrunken font must be the largest that fits, so half a point more has to overflow the room.
  // At the layout size there is nothing larger to try, and the check is skipped.
  if (box->font().pointSizeF() < box->layoutFont().pointSizeF()) {
    QFont larger = box->font();
    larger.setPointSizeF(box->font().pointSizeF() + 0.5);
    EXPECT_GT(QFontMetrics(larger, box).horizontalAdvance(shown), box->roomForText()) << "smaller than needed";
  }
}

// Types plain characters into the result display, one key press each. Enter and F9 are not
// characters and are sent separately by the callers.
void typeKeys(fMain& w, const char* keys) {
  w.tResult->setFocus();
  QTest::keyClicks(w.tResult, QString::fromLatin1(keys));
}

struct LongEntry {
  const char* name;
  bool negate;        // -/+ (F9) before the keys
  const char* keys;   // typed, then Enter
  const char* result;
};

void PrintTo(const LongEntry& e, std::ostream* os) { *os << e.name; }

class LongNumbers : public testing::TestWithParam<LongEntry> {};

}  // namespace

TEST_P(LongNumbers, EveryDisplayShowsItsWholeTextWhileTypingAndAfterEnter) {
  Harness h;
  // Uses the screen's own scale instead of the fixed 15, so the same rows check the fit at the dpi
  // the run was started with.
  h.scale = TwipsScale::fromScreen();
  fMain& w = h.start();
  const LongEntry& e = GetParam();
  // The sign has to come before the digits here, so that it belongs to the first operand.
  if (e.negate) QTest::keyClick(w.tResult, Qt::Key_F9);
  typeKeys(w, e.keys);
  // Checked before Enter, while both operands and the operator are still on display; Enter clears
  // them and leaves the result alone to be checked.
  for (DisplayBox* box : {w.tResult, w.tval[0], w.toper, w.tval[1]}) expectWholeTextShown(box);
  QTest::keyClick(w.tResult, Qt::Key_Return);
  EXPECT_EQ(text(w.tResult), e.result);
  expectWholeTextShown(w.tResult);
}

// Results carry 15 significant digits: the exact sum in the first row is 123456789022222222112221,
// shown as 1.23456789022222E+23. Operators apply in the order typed, so the last row is (-2/3) ^
// 701, and the odd exponent keeps it negative.
INSTANTIATE_TEST_SUITE_P(
    Keys, LongNumbers,
    testing::Values(
        LongEntry{"TwentyFourDigitsPlusThirteen", false, "123456789012345678901234+9876543210987",
                  "1.23456789022222E+23"},
        LongEntry{"TwoToTheThousand", false, "2^1000", "1.07150860718627E+301"},
        // 15 digits, a sign and a negative three-digit exponent: as long as
        // the engine's numbers get (the power of the double nearest -2/3).
        LongEntry{"NegativeTinyPower", true, "2/3^701", "-3.63100964034156E-124"}),
    [](const testing::TestParamInfo<LongEntry>& row) { return std::string(row.param.name); });

TEST(DisplayFit, RunsOnAScreenOfTheAskedDpi) {
  // The variable names the dpi of the run. Unset, 1440 / 96 = 15 twips per pixel are expected;
  // with 120 it is 1440 / 120 = 12. This catches a run meant for 120 dpi that in fact measures at
  // 96.
  const QByteArray dpi = qgetenv("ORVIM_TEST_DPI");
  const double expected = dpi.isEmpty() ? 15.0 : 1440.0 / dpi.toDouble();
  EXPECT_EQ(TwipsScale::fromScreen().twipsPerPixelX(), expected);
  EXPECT_EQ(TwipsScale::fromScreen().twipsPerPixelY(), expected);
}

TEST(DisplayFit, TheLongestNumbersFitEveryNumberDisplay) {
  Harness h;
  h.scale = TwipsScale::fromScreen();
  fMain& w = h.start();
  // The texts are put into the boxes directly, because not all of these numbers are easy to reach
  // by calculating. The operator box is left out, as it never holds a number. The longest text has
  // 22 characters: sign, 15 digits, point, E and a signed three-digit exponent.
  for (DisplayBox* box : {w.tResult, w.tval[0], w.tval[1]}) {
    for (const char* number : {"-1.23456789012345E-308", "-8.88888888888888E-288", "1.79769313486231E+308"}) {
      box->setText(QLatin1String(number));
      expectWholeTextShown(box);
    }
  }
}

TEST(DisplayFit, TextsThatFitKeepTheLayoutFontAlsoAfterALongOne) {
  Harness h;
  h.scale = TwipsScale::fromScreen();
  fMain& w = h.start();
  EXPECT_EQ(w.tResult->font().pointSizeF(), 24.0);
  EXPECT_EQ(w.tval[0]->font().pointSizeF(), 12.0);
  typeKeys(w, "2^1000");
  QTest::keyClick(w.tResult, Qt::Key_Return);
  // The long result has shrunk the font. Typing 42 next starts a new number that fits easily, and
  // the complete font, not just its size, must again equal the layout's.
  EXPECT_LT(w.tResult->font().pointSizeF(), 24.0);
  typeKeys(w, "42");
  EXPECT_EQ(text(w.tResult), "42");
  EXPECT_EQ(w.tResult->font(), w.tResult->layoutFont());
  EXPECT_EQ(w.tResult->font().pointSizeF(), 24.0);
  expectWholeTextShown(w.tResult);
}

TEST(DisplayFit, ATextTooWideEvenAtSixPointsShowsItsBeginning) {
  Harness h;
  h.scale = TwipsScale::fromScreen();
  fMain& w = h.start();
  std::string digits;
  // Eight times ten digits make 80, too many for the box even at the smallest size. The text
  // itself is kept whole; only what is drawn is limited.
  for (int i = 0; i < 8; ++i) digits += "9876543210";
  typeKeys(w, digits.c_str());
  ASSERT_EQ(text(w.tval[0]), digits);
  DisplayBox* box = w.tval[0];
  // 6 points is the floor. Below it the text would be unreadable, so the box stops shrinking and
  // lets the text overflow.
  EXPECT_EQ(box->font().pointSizeF(), 6.0);
  EXPECT_GT(QFontMetrics(box->font(), box).horizontalAdvance(box->text()), box->roomForText());
  // A line edit scrolls to keep its cursor visible. With the cursor at 0 the beginning of the
  // number stays in view, not its end.
  EXPECT_EQ(box->cursorPosition(), 0);
  // The first digit stands whole at the left, clear of the edge.
  const Ink ink = inkColumns(box);
  EXPECT_GE(ink.left, kLeftClearance);
  // The lower bound alone would also accept a text shifted to the right; the upper bound of 10
  // pixels shows that the first digit is where the text begins.
  EXPECT_LE(ink.left, kLeftClearance + 6);
}

TEST(DisplayFit, AResizedBoxFitsItsTextAgain) {
  Harness h;
  h.scale = TwipsScale::fromScreen();
  fMain& w = h.start();
  typeKeys(w, "2^1000");
  QTest::keyClick(w.tResult, Qt::Key_Return);
  const double fitted = w.tResult->font().pointSizeF();
  const QSize layoutSize = w.tResult->size();
  // Two thirds of the width force a smaller font, without any change of text. Returning to the old
  // size must give back the earlier font size, so a fit that could only shrink would fail here.
  w.tResult->resize(layoutSize.width() * 2 / 3, layoutSize.height());
  EXPECT_LT(w.tResult->font().pointSizeF(), fitted);
  expectWholeTextShown(w.tResult);
  w.tResult->resize(layoutSize);
  EXPECT_EQ(w.tResult->font().pointSizeF(), fitted);
  expectWholeTextShown(w.tResult);
}

// The fit at its edges: a text exactly as wide as the room keeps its size
// (a pixel less and it shrinks), and a font already below the readable floor
// is not enlarged to it, fitting or not.
TEST(DisplayFit, AtItsEdgesTheFitKeepsTheSizeItHas) {
  // A bare widget supplies the font metrics, so fitFontToWidth is tested alone, without the main
  // window.
  QWidget device;
  QFont font = device.font();
  font.setPointSizeF(24.0);
  const QString text = QStringLiteral("-1.23456789012345E-308");
  const int exact = QFontMetrics(font, &device).horizontalAdvance(text);
  FittedFont fitted = fitFontToWidth(font, text, exact, &device);
  EXPECT_TRUE(fitted.fits);
  EXPECT_EQ(fitted.font.pointSizeF(), 24.0);
  // One pixel less than the text needs is still a fit, but only at a smaller size. This pins the
  // comparison: a width equal to the room counts as fitting.
  fitted = fitFontToWidth(font, text, exact - 1, &device);
  EXPECT_TRUE(fitted.fits);
  EXPECT_LT(fitted.font.pointSizeF(), 24.0);

  QFont small = font;
  small.setPointSizeF(5.0);
  // One pixel cannot hold the text, so fits is false. The 5 points stay as they are: the 6-point
  // floor limits shrinking and must not enlarge a font that started below it.
  fitted = fitFontToWidth(small, text, 1, &device);
  EXPECT_FALSE(fitted.fits);
  EXPECT_EQ(fitted.font.pointSizeF(), 5.0);
  fitted = fitFontToWidth(small, text, QFontMetrics(small, &device).horizontalAdvance(text), &device);
  EXPECT_TRUE(fitted.fits);
  EXPECT_EQ(fitted.font.pointSizeF(), 5.0);
}

TEST(SaveColors, YesWritesAllTwelveEntriesAndSaysSo) {
  Harness h;
  fMain& w = h.start();
  // One component is changed away from its default so that the last written entry proves that the
  // current palette is saved, not the defaults.
  w.palette().SkinBlue[3] = 17;
  h.boxes.answers = {MsgResult::Yes};
  w.saveColors();
  ASSERT_EQ(h.boxes.shown.size(), 1u);
  EXPECT_EQ(h.boxes.shown[0].text, "You are you wannt save current colors?");
  EXPECT_EQ(h.boxes.shown[0].caption, "You sure?");
  EXPECT_EQ(h.boxes.shown[0].buttons, MsgButtons::YesNo);
  EXPECT_EQ(h.boxes.shown[0].icon, MsgIcon::None);
  // Four skins with three components each make 12 entries, ordered by skin and then r, g, b. Index
  // 0 is skin0 r with its default of 150, and index 11 is skin3 b, the 17 set above.
  ASSERT_EQ(h.settings.lastWrite.size(), 12u);
  EXPECT_EQ(h.settings.lastWrite[0].section, "skin0");
  EXPECT_EQ(h.settings.lastWrite[0].key, "r");
  EXPECT_EQ(h.settings.lastWrite[0].value, "150");
  EXPECT_EQ(h.settings.lastWrite[11].section, "skin3");
  EXPECT_EQ(h.settings.lastWrite[11].key, "b");
  EXPECT_EQ(h.settings.lastWrite[11].value, "17");
  EXPECT_EQ(w.labelStatus->text(), QStringLiteral("Skin configurations saved."));
}

TEST(SaveColors, NoWritesNothingAndLeavesTheStatusLine) {
  Harness h;
  fMain& w = h.start();
  // "No" must end the matter: nothing is written, and the status line does not claim otherwise.
  h.boxes.answers = {MsgResult::No};
  w.saveColors();
  EXPECT_EQ(h.settings.writes, 0);
  EXPECT_EQ(w.labelStatus->text(), QStringLiteral("Ready to roll."));
}

TEST(SaveColors, ARefusedSaveIsReportedAndNotCalledSaved) {
  Harness h;
  fMain& w = h.start();
  h.settings.refuse = true;
  // Two answers are needed, one for the question and one for the error box that follows once the
  // store has refused the write.
  h.boxes.answers = {MsgResult::Yes, MsgResult::Ok};
  w.saveColors();
  ASSERT_EQ(h.boxes.shown.size(), 2u);
  EXPECT_NE(h.boxes.shown[1].text.find("no permission or disk full"), std::string::npos);
  EXPECT_EQ(h.boxes.shown[1].icon, MsgIcon::Exclamation);
  EXPECT_NE(w.labelStatus->text(), QStringLiteral("Skin configurations saved."));
}

TEST(Exit, ClosesEveryWindowAndEndsWithoutSaving) {
  Harness h;
  fMain& w = h.start();
  // A second top-level window that the main window knows nothing about, so the exit must close
  // every open window and not just its own.
  QWidget other;  // stands for an open tray
  other.show();
  QTest::mouseClick(w.labelExit, Qt::LeftButton);
  EXPECT_EQ(h.ends, 1);
  EXPECT_FALSE(w.isVisible());
  EXPECT_FALSE(other.isVisible());
  EXPECT_EQ(h.settings.writes, 0);
  // No box may appear on exit, so unsaved colours are dropped without a question.
  EXPECT_TRUE(h.boxes.shown.empty());
}

TEST(Exit, ClosingTheWindowFromTheDesktopEndsTheProgramLikeX) {
  Harness h;
  fMain& w = h.start();
  // Closing by the window frame takes another way in than the exit label, but must reach the end
  // callback exactly once too.
  w.close();
  EXPECT_EQ(h.ends, 1);
  EXPECT_EQ(h.settings.writes, 0);
}

// Tab and Shift+Tab, from the window as it opens.
namespace {

// Sends Tab, or Shift+Tab, to the given widget and returns the one that then has the focus, which
// may be null. The caller must pass the widget that holds the focus now, or the walk starts from
// the wrong place.
QWidget* focusAfterTab(QWidget* from, bool backwards = false) {
  QTest::keyClick(from, Qt::Key_Tab, backwards ? Qt::ShiftModifier : Qt::NoModifier);
  return QApplication::focusWidget();
}

// QApplication::focusWidget() answers only for the active window, so tests about focus, shortcuts
// and the clipboard activate the window first and wait until it is.
fMain& startActive(Harness& h) {
  fMain& w = h.start();
  QApplication::setActiveWindow(&w);
  EXPECT_TRUE(QTest::qWaitForWindowActive(&w));
  return w;
}

}  // namespace

TEST(FocusOrder, TabRunsThroughTheKeypadInReadingOrderThenTheLabelsAndArrowsAndRoundToTheResult) {
  Harness h;
  fMain& w = startActive(h);
  ASSERT_EQ(QApplication::focusWidget(), w.tResult);  // where the window opens
  // The indexes go row by row: 15, then 16 to 19, then 7 8 9 10, 4 5 6 11, 1 2 3 12 and 20 0 14
  // 13. Button indexes do not follow the screen order, so a keypad that tabbed by index would fail
  // here.
  const std::vector<int> keypad{15, 16, 17, 18, 19, 7, 8, 9, 10, 4, 5, 6, 11, 1, 2, 3, 12, 20, 0, 14, 13};
  std::vector<QWidget*> expected;
  for (int index : keypad) expected.push_back(w.Command1[index]);
  for (QWidget* label : {w.labelToggle, w.labelSave, w.labelExit, w.labelSwitch}) expected.push_back(label);
  for (Arrow arrow : {Arrow::Out, Arrow::In, Arrow::LOut, Arrow::LIn, Arrow::BOut, Arrow::BIn, Arrow::TOut, Arrow::TIn}) {
    // Only the resting picture at index 0 takes part; the other picture of each pair is hidden and
    // must be skipped.
    expected.push_back(w.arrows[arrow][0]);
  }
  expected.push_back(w.tResult);  // round again, to the result display
  expected.push_back(w.Command1[15]);

  QWidget* at = w.tResult;
  for (std::size_t i = 0; i < expected.size(); ++i) {
    at = focusAfterTab(at);
    // ASSERT stops at the first wrong stop, since every later one would be reported wrong as well.
    // The message counts Tabs from 1.
    ASSERT_EQ(at, expected[i]) << "Tab " << i + 1 << " reached "
                               << (at ? at->objectName().toStdString() : std::string("nothing"));
  }
  // Shift+Tab walks the same way back.
  for (std::size_t i = expected.size() - 1; i-- > 0;) {
    at = focusAfterTab(at, true);
    ASSERT_EQ(at, expected[i]) << "Shift+Tab back to " << expected[i]->objectName().toStdString() << " reached "
                               << (at ? at->objectName().toStdString() : std::string("nothing"));
  }
  EXPECT_EQ(text(w.tResult), "0");  // moving the focus pressed nothing
}

TEST(FocusOrder, SpaceAndEnterPressWhatTabReachedAndTypingMakesEnterEqualsAgain) {
  Harness h;
  fMain& w = startActive(h);
  QWidget* at = w.tResult;
  // From the result display, six Tabs pass five keys and reach the button for 7.
  for (int i = 0; i < 6; ++i) at = focusAfterTab(at);  // AC ^ % -/+ del 7
  ASSERT_EQ(at, w.Command1[7]);
  QTest::keyClick(at, Qt::Key_Space);
  EXPECT_EQ(text(w.tResult), "7");
  // While the keyboard is navigating, Enter presses the focused button, so a second 7 is added
  // instead of the calculation being finished.
  QTest::keyClick(at, Qt::Key_Return);
  EXPECT_EQ(text(w.tResult), "77");
  // A typed key ends the navigation: Enter is "=" again.
  QTest::keyClick(at, Qt::Key_Plus);
  QTest::keyClick(at, Qt::Key_3);
  // The focus is still on button 7. If Enter pressed it again, the display would show 37; as
  // equals it completes 77 + 3 = 80.
  QTest::keyClick(at, Qt::Key_Enter, Qt::KeypadModifier);
  EXPECT_EQ(text(w.tResult), "80");

  // On a label, Space and Enter press it: "S" asks before saving.
  w.labelSave->setFocus(Qt::TabFocusReason);
  // Space and Enter each open the question once, so two answers are queued. "No" to both leaves
  // the calculator's 80 untouched.
  h.boxes.answers = {MsgResult::No, MsgResult::No};
  QTest::keyClick(w.labelSave, Qt::Key_Space);
  QTest::keyClick(w.labelSave, Qt::Key_Return);
  ASSERT_EQ(h.boxes.shown.size(), 2u);
  EXPECT_EQ(h.boxes.shown[1].caption, "You sure?");
  EXPECT_EQ(text(w.tResult), "80");
}

TEST(FocusOrder, NoFocusFrameShowsUntilTheKeyboardMovesTheFocus) {
  Harness h;
  fMain& w = startActive(h);
  QPushButton* ac = w.Command1[15];
  // The picture is taken before the button has had the focus, and the later ones are compared with
  // it pixel by pixel.
  const QImage untouched = ac->grab().toImage();
  // The focus reason decides: with a mouse reason the button gets the focus but draws no frame;
  // only Tab makes the frame appear.
  ac->setFocus(Qt::MouseFocusReason);  // as a click leaves it
  EXPECT_EQ(ac->grab().toImage(), untouched) << "a clicked button must look as before";
  w.tResult->setFocus(Qt::MouseFocusReason);
  focusAfterTab(w.tResult);  // from the result display, Tab comes to "AC"
  ASSERT_EQ(QApplication::focusWidget(), ac);
  EXPECT_NE(ac->grab().toImage(), untouched) << "Tab must show where the focus is";
  QTest::keyClick(ac, Qt::Key_5);
  EXPECT_EQ(ac->grab().toImage(), untouched) << "typing hides the frame again";

  // The labels reached by Tab show it too, on the ring around the letter.
  const QImage plainS = w.grab(w.Shape3->geometry()).toImage();
  w.labelToggle->setFocus(Qt::MouseFocusReason);
  focusAfterTab(w.labelToggle);
  ASSERT_EQ(QApplication::focusWidget(), w.labelSave);
  EXPECT_NE(w.grab(w.Shape3->geometry()).toImage(), plainS) << "Tab must show the focus on \"S\"";
}

// Window commands from the keyboard, in the main window and in a tray.
TEST(WindowKeys, CtrlTTogglesTheTraysCtrlSAsksToSaveCtrlQExits) {
  Harness h;
  fMain& w = startActive(h);
  // With no pause between steps the trays are fully open when the shortcut returns, so the checks
  // need no waiting.
  w.trayDock().setStepInterval(std::chrono::milliseconds(0));
  QTest::keyClick(w.Command1[7], Qt::Key_T, Qt::ControlModifier);
  for (TrayDock::Side side : {TrayDock::Side::Right, TrayDock::Side::Left, TrayDock::Side::Bottom, TrayDock::Side::Top}) {
    EXPECT_NE(w.trayDock().isOpen(side), 0);
  }
  h.boxes.answers = {MsgResult::No};
  SkinTray* tray = w.trayDock().tray(TrayDock::Side::Left);
  ASSERT_NE(tray, nullptr);
  // The key is sent to a text box inside a tray, a window of its own, to show that the shortcuts
  // work there as well and that the key does not end up in the calculator.
  QTest::keyClick(tray->findChild<QLineEdit*>(QStringLiteral("text(0)")), Qt::Key_S, Qt::ControlModifier);
  ASSERT_EQ(h.boxes.shown.size(), 1u);
  EXPECT_EQ(h.boxes.shown[0].caption, "You sure?");
  EXPECT_EQ(h.settings.writes, 0);
  EXPECT_EQ(text(w.tResult), "0");
  QTest::keyClick(w.tResult, Qt::Key_Q, Qt::ControlModifier);
  EXPECT_EQ(h.ends, 1);
}

// Paste and copy through the application's clipboard.
TEST(Clipboard, CtrlVShiftInsertAndAMiddleClickTypeTheNumber) {
  Harness h;
  fMain& w = startActive(h);
  QClipboard* clipboard = QGuiApplication::clipboard();
  clipboard->setText(QStringLiteral("1 234,5"));
  QTest::keyClick(w.tResult, Qt::Key_V, Qt::ControlModifier);
  // The blank is taken as a thousands separator and the comma as the decimal point, so "1 234,5"
  // becomes 1234.5.
  EXPECT_EQ(text(w.tResult), "1234.5");
  QTest::keyClick(w.Command1[3], Qt::Key_Plus);
  clipboard->setText(QStringLiteral("-0.5"));
  QTest::keyClick(w.Command1[3], Qt::Key_Insert, Qt::ShiftModifier);
  EXPECT_EQ(text(w.tResult), "-0.5");
  EXPECT_EQ(text(w.tval[0]), "1234.5");
  // The middle click pastes the primary selection where there is one.
  const bool selection = clipboard->supportsSelection();
  // Where the platform has a primary selection, the 2 goes there and a 9 into the clipboard. A
  // middle click that read the wrong one would show -0.59 instead of -0.52.
  clipboard->setText(QStringLiteral("2"), selection ? QClipboard::Selection : QClipboard::Clipboard);
  if (selection) clipboard->setText(QStringLiteral("9"));
  QTest::mouseClick(w.tResult, Qt::MiddleButton);
  EXPECT_EQ(text(w.tResult), "-0.52");
  QTest::keyClick(w.tResult, Qt::Key_Return);
  // The pasted 2 was appended to -0.5 as if typed, so the sum is 1234.5 + (-0.52) = 1233.98.
  EXPECT_EQ(text(w.tResult), "1233.98");
}

TEST(Clipboard, ATextThatIsNotOneNumberChangesNothing) {
  Harness h;
  fMain& w = startActive(h);
  QTest::keyClick(w.tResult, Qt::Key_4);
  QTest::keyClick(w.tResult, Qt::Key_Asterisk);
  // Each text is tried with both ways of pasting against a pending "4 *". All four displays must
  // stay as they were, so a refused text may not be typed in part, such as the 12 of "12abc".
  for (const char* refused : {"12abc", "3+4", "", "1,23,4"}) {
    QGuiApplication::clipboard()->setText(QString::fromUtf8(refused));
    QTest::keyClick(w.tResult, Qt::Key_V, Qt::ControlModifier);
    QTest::mouseClick(w.tResult, Qt::MiddleButton);
    EXPECT_EQ(text(w.tResult), "4") << refused;
    EXPECT_EQ(text(w.tval[0]), "4") << refused;
    EXPECT_EQ(text(w.toper), "*") << refused;
    EXPECT_EQ(text(w.tval[1]), "0") << refused;
    EXPECT_TRUE(w.labelStatus->text().startsWith(QStringLiteral("The clipboard holds no number: ")))
        << w.labelStatus->text().toStdString();
  }
  QGuiApplication::clipboard()->setText(QStringLiteral("12abc"));
  QTest::keyClick(w.tResult, Qt::Key_V, Qt::ControlModifier);
  EXPECT_EQ(w.labelStatus->text(), QStringLiteral("The clipboard holds no number: 12abc"));
  // Cut to fit the line, never running off the window.
  QGuiApplication::clipboard()->setText(QString(300, QLatin1Char('x')));
  QTest::keyClick(w.tResult, Qt::Key_V, Qt::ControlModifier);
  EXPECT_TRUE(w.labelStatus->text().endsWith(QChar(0x2026))) << w.labelStatus->text().toStdString();
  EXPECT_LE(w.labelStatus->geometry().right(), w.width());
}

// Whatever copy writes, paste takes back: 2 ^ 1000 = copied, cleared and
// pasted shows the same text, and so do exponent forms typed by people.
TEST(Clipboard, PasteTakesBackWhatCopyWrites) {
  Harness h;
  fMain& w = startActive(h);
  for (Qt::Key key : {Qt::Key_2, Qt::Key_AsciiCircum, Qt::Key_1, Qt::Key_0, Qt::Key_0, Qt::Key_0, Qt::Key_Equal}) {
    QTest::keyClick(w.tResult, key);
  }
  ASSERT_EQ(text(w.tResult), "1.07150860718627E+301");
  QTest::keyClick(w.tResult, Qt::Key_C, Qt::ControlModifier);
  // Clearing first matters: without it the old result would still be on display, and a paste that
  // did nothing would pass.
  QTest::keyClick(w.tResult, Qt::Key_Escape);
  QTest::keyClick(w.tResult, Qt::Key_V, Qt::ControlModifier);
  EXPECT_EQ(text(w.tResult), "1.07150860718627E+301");
  EXPECT_EQ(text(w.tval[0]), "1.07150860718627E+301");
  QTest::keyClick(w.tResult, Qt::Key_Slash);
  // An exponent form without a plus sign is accepted and shown in the calculator's own notation.
  // Dividing by it leaves 1.07150860718627, which shows that the pasted text kept its digits and
  // its exponent.
  QGuiApplication::clipboard()->setText(QStringLiteral("1e301"));
  QTest::keyClick(w.tResult, Qt::Key_V, Qt::ControlModifier);
  EXPECT_EQ(text(w.tval[1]), "1E+301");
  QTest::keyClick(w.tResult, Qt::Key_Return);
  EXPECT_EQ(text(w.tResult), "1.07150860718627");
  EXPECT_EQ(w.labelStatus->text(), QStringLiteral("Ready to roll."));
}

TEST(Clipboard, CtrlCWithNothingSelectedCopiesTheResultAndASelectionIsCopiedAsIs) {
  Harness h;
  fMain& w = startActive(h);
  for (Qt::Key key : {Qt::Key_1, Qt::Key_2, Qt::Key_Period, Qt::Key_7}) QTest::keyClick(w.tResult, key);
  // A known old text makes sure that the value read back was written by this copy.
  QGuiApplication::clipboard()->setText(QStringLiteral("old"));
  w.Command1[5]->setFocus();
  QTest::keyClick(w.Command1[5], Qt::Key_C, Qt::ControlModifier);
  EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("12.7"));
  w.tResult->setFocus();
  // Selects two characters from position 0, the "12" of "12.7". A selection goes before the whole
  // result.
  w.tResult->setSelection(0, 2);
  QTest::keyClick(w.tResult, Qt::Key_C, Qt::ControlModifier);
  EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("12"));
}

// What assistive technology sees and can do.
struct AccessibleCase {
  // The first text finds the control, the second is the name a screen reader must speak for it.
  const char* objectName;
  const char* name;
};

void PrintTo(const AccessibleCase& c, std::ostream* os) { *os << c.objectName; }

class AccessibleControls : public testing::TestWithParam<AccessibleCase> {};

TEST_P(AccessibleControls, AreButtonsWithAPressActionAndANamePeopleUnderstand) {
  Harness h;
  fMain& w = h.start();
  auto* control = w.findChild<QWidget*>(QLatin1String(GetParam().objectName));
  ASSERT_NE(control, nullptr);
  // Qt's accessibility interface of the control, as assistive technology receives it. Labels and
  // arrow pictures must report the button role and a press action too, though they are not push
  // buttons.
  QAccessibleInterface* face = QAccessible::queryAccessibleInterface(control);
  ASSERT_NE(face, nullptr);
  EXPECT_EQ(face->text(QAccessible::Name), QString::fromUtf8(GetParam().name));
  EXPECT_EQ(face->role(), QAccessible::Button);
  ASSERT_NE(face->actionInterface(), nullptr);
  EXPECT_TRUE(face->actionInterface()->actionNames().contains(QAccessibleActionInterface::pressAction()));
}

INSTANTIATE_TEST_SUITE_P(
    Table, AccessibleControls,
    testing::Values(AccessibleCase{"Command1(11)", "minus"}, AccessibleCase{"Command1(12)", "times"},
                    AccessibleCase{"Command1(13)", "divided by"}, AccessibleCase{"Command1(16)", "to the power of"},
                    AccessibleCase{"Command1(18)", "change sign"}, AccessibleCase{"Command1(19)", "delete last digit"},
                    AccessibleCase{"Command1(15)", "all clear"}, AccessibleCase{"Command1(20)", "decimal point"},
                    AccessibleCase{"Command1(7)", "7"}, AccessibleCase{"labelToggle", "toggle trays"},
                    AccessibleCase{"labelSave", "save colours"}, AccessibleCase{"labelExit", "exit"},
                    AccessibleCase{"cmdOut(0)", "slide out the right tray"},
                    AccessibleCase{"cmdLIn(0)", "slide in the left tray"},
                    AccessibleCase{"cmdBOut(1)", "slide out the bottom tray"},
                    AccessibleCase{"cmdTIn(0)", "slide in the top tray"}),
    [](const testing::TestParamInfo<AccessibleCase>& row) {
      std::string name = row.param.objectName;
      for (char& c : name) {
        if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
      }
      return name;
    });

TEST(Accessibility, EveryControlOfTheWindowHasANameThatIsNotAnInternalOne) {
  Harness h;
  fMain& w = h.start();
  QAccessibleInterface* window = QAccessible::queryAccessibleInterface(&w);
  // Guards the loop: a window that exposed no children would otherwise pass without a single
  // check.
  ASSERT_GT(window->childCount(), 30);
  for (int i = 0; i < window->childCount(); ++i) {
    QAccessibleInterface* face = window->child(i);
    ASSERT_NE(face, nullptr);
    QObject* control = face->object();
    const QString name = face->text(QAccessible::Name);
    // The object name and class go into the messages, because a control without an accessible name
    // could not be identified otherwise.
    const std::string id = control->objectName().toStdString() + " (" + control->metaObject()->className() + ")";
    EXPECT_FALSE(name.isEmpty()) << id;
    // Beginnings of the object names used in the code. An accessible name that starts with one of
    // them would mean that the internal name is read out to the user.
    for (const char* internal : {"cmd", "Command1", "label", "Label1", "Shape", "Image2", "tval", "toper"}) {
      EXPECT_FALSE(name.startsWith(QLatin1String(internal))) << id << " is called " << name.toStdString();
    }
  }
}

TEST(Accessibility, ThePressActionDoesWhatAClickDoes) {
  Harness h;
  fMain& w = h.start();
  w.trayDock().setStepInterval(std::chrono::milliseconds(0));
  const auto press = [](QWidget* control) {
    // Triggers the press action through the accessibility interface, with no mouse or key event
    // involved. A control without an interface would crash here, so it is used on controls that
    // the tests above cover.
    QAccessible::queryAccessibleInterface(control)->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
  };
  press(w.Command1[9]);  // a push button's press animates the click first
  EXPECT_TRUE(QTest::qWaitFor([&] { return text(w.tResult) == "9"; }, 2000)) << text(w.tResult);
  press(w.arrows[Arrow::LOut][0]);
  EXPECT_NE(w.trayDock().isOpen(TrayDock::Side::Left), 0);
  press(w.arrows[Arrow::LIn][0]);
  EXPECT_EQ(w.trayDock().isOpen(TrayDock::Side::Left), 0);
  press(w.labelToggle);
  EXPECT_NE(w.trayDock().isOpen(TrayDock::Side::Top), 0);
  h.boxes.answers = {MsgResult::No};
  press(w.labelSave);
  ASSERT_EQ(h.boxes.shown.size(), 1u);
  EXPECT_EQ(h.boxes.shown[0].caption, "You sure?");
  press(w.labelSwitch);
  EXPECT_EQ(w.labelSwitch->text(), QStringLiteral("Start Voice Recognition"));
  // The description must follow the caption, or a screen reader would go on announcing the state
  // before the press.
  EXPECT_EQ(QAccessible::queryAccessibleInterface(w.labelSwitch)->text(QAccessible::Description),
            QStringLiteral("Start Voice Recognition"));
  press(w.labelExit);
  EXPECT_EQ(h.ends, 1);
}

TEST(Accessibility, TrayRowsAreNamedByTheColourComponentTheyEdit) {
  Harness h;
  fMain& w = h.start();
  w.trayDock().setStepInterval(std::chrono::milliseconds(0));
  w.trayDock().slideOutLeft();
  SkinTray* tray = w.trayDock().tray(TrayDock::Side::Left);
  ASSERT_NE(tray, nullptr);
  // The row number selects the component, so slider(0) and text(0) edit red. The description adds
  // which skin the tray changes, as the component names repeat in each tray.
  const char* const components[] = {"red", "green", "blue"};
  for (int row = 0; row < 3; ++row) {
    auto* slider = tray->findChild<QWidget*>(QStringLiteral("slider(%1)").arg(row));
    auto* box = tray->findChild<QWidget*>(QStringLiteral("text(%1)").arg(row));
    ASSERT_NE(slider, nullptr);
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(QAccessible::queryAccessibleInterface(slider)->text(QAccessible::Name), QLatin1String(components[row]));
    EXPECT_EQ(QAccessible::queryAccessibleInterface(box)->text(QAccessible::Name),
              QStringLiteral("%1 value").arg(QLatin1String(components[row])));
    EXPECT_EQ(QAccessible::queryAccessibleInterface(slider)->text(QAccessible::Description),
              QStringLiteral("Adjust Middle Left Skin:"));
  }
}

// The real message boxes.
TEST(QtMessageBoxes, ShowTheirTextAsTypedAboveTheWindowThatOpenedThem) {
  Harness h;
  fMain& w = startActive(h);
  // The real class is used here instead of the scripted one. Its show() blocks until a button is
  // pressed, so the box has to be inspected from inside its own event loop.
  QtMessageBox boxes;
  QString shownText;
  Qt::TextFormat format = Qt::AutoText;
  QWidget* owner = nullptr;
  bool onTop = false;
  bool modal = false;
  // A timer of 0 ms set before show() fires as soon as the box's event loop runs. The values are
  // copied into locals because the box is gone when show() returns.
  QTimer::singleShot(0, [&] {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    if (box == nullptr) return;
    // This is the object name that Qt itself gives to the text label of a QMessageBox.
    auto* label = box->findChild<QLabel*>(QStringLiteral("qt_msgbox_label"));
    if (label != nullptr) {
      shownText = label->text();
      format = label->textFormat();
    }
    owner = box->parentWidget();
    onTop = box->windowFlags().testFlag(Qt::WindowStaysOnTopHint);
    modal = box->windowModality() == Qt::ApplicationModal;
    // Has to come last: the click closes the box and lets show() return No.
    box->button(QMessageBox::No)->click();
  });
  EXPECT_EQ(boxes.show("empty <P> & <b>bold</b>", MsgButtons::YesNo, MsgIcon::None, "Orvim"), MsgResult::No);
  EXPECT_EQ(shownText, QStringLiteral("empty <P> & <b>bold</b>"));
  // As plain text, "<P>" and "<b>" appear as typed; with automatic detection Qt could take them
  // for markup.
  EXPECT_EQ(format, Qt::PlainText);
  // The box belongs to the window that was active when it opened, which is why this test uses
  // startActive().
  EXPECT_EQ(owner, &w);
  EXPECT_TRUE(onTop);
  EXPECT_TRUE(modal);
}

// The voice training program, started from beside the calculator by
// Ctrl+Shift+V or from the voice switch's context menu.
namespace {

// One way of asking for the training program, with or without the program in place; ask performs
// the request on a started window.
struct TrainingLaunch {
  const char* name;
  bool programThere;
  void (*ask)(fMain&);
};

void PrintTo(const TrainingLaunch& c, std::ostream* os) { *os << c.name; }

// Sent to a keypad button to show that the shortcut works from there. Shift sets it apart from
// Ctrl+V, which pastes.
void pressCtrlShiftV(fMain& w) { QTest::keyClick(w.Command1[4], Qt::Key_V, Qt::ControlModifier | Qt::ShiftModifier); }

void chooseFromContextMenu(fMain& w) {
  // A right click: the button itself, then the context menu request the
  // window system makes of it.
  QTest::mouseClick(w.labelSwitch, Qt::RightButton, {}, QPoint(5, 5));
  // QTest delivers only the mouse events, so the context menu event is made by hand and sent to
  // the label, with the same point in local and global coordinates.
  QContextMenuEvent request(QContextMenuEvent::Mouse, QPoint(5, 5), w.labelSwitch->mapToGlobal(QPoint(5, 5)));
  QApplication::sendEvent(w.labelSwitch, &request);
  ASSERT_TRUE(QTest::qWaitFor([&w] { return w.voiceMenu->isVisible(); }, 2000)) << "no context menu";
  const QList<QAction*> actions = w.voiceMenu->actions();
  const auto found = std::find_if(actions.begin(), actions.end(),
                                  [](QAction* a) { return a->text() == QStringLiteral("Voice training…"); });
  // Checked before the iterator is used, since dereferencing the end iterator is undefined.
  ASSERT_NE(found, actions.end());
  (*found)->trigger();
  // Triggering the action from code does not close the menu, so it is hidden explicitly.
  w.voiceMenu->hide();
}

}  // namespace

class VoiceTrainingLaunch : public testing::TestWithParam<TrainingLaunch> {};

TEST_P(VoiceTrainingLaunch, StartsTheProgramBesideTheCalculatorOrSaysItIsMissing) {
  const TrainingLaunch& c = GetParam();
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  // The window gets this temporary directory as its program directory, which otherwise is the
  // grammar directory, so the grammar file is copied along.
  ASSERT_TRUE(QFile::copy(QStringLiteral(ORVIM_GRAMMAR_DIR "/g.xml"), dir.filePath(QStringLiteral("g.xml"))));
  const QString program = dir.filePath(QStringLiteral("orvim-voice-training"));
  const QString marker = dir.filePath(QStringLiteral("started"));
  if (c.programThere) {
    QFile script(program);
    ASSERT_TRUE(script.open(QIODevice::WriteOnly));
    script.write("#!/bin/sh\necho \"$#\" > \"$(dirname \"$0\")/started\"\n");
    // Closed before it is run, so that the content is on disk and the system does not refuse to
    // execute a file that is still open for writing.
    script.close();
    script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
  }
  Harness h;
  h.programDir = dir.path().toStdString();
  fMain& w = startActive(h);
  const QString switchCaption = w.labelSwitch->caption();
  c.ask(w);
  // A failed ASSERT inside chooseFromContextMenu leaves only that function, so the test has to
  // stop here by itself.
  if (HasFatalFailure()) return;
  if (c.programThere) {
    // The program is a separate process, so its file appears some time after the request; the test
    // waits up to 5 seconds for it.
    EXPECT_TRUE(QTest::qWaitFor([&marker] { return QFileInfo::exists(marker); }, 5000)) << "the program did not start";
    QFile started(marker);
    ASSERT_TRUE(started.open(QIODevice::ReadOnly));
    EXPECT_EQ(started.readAll().trimmed(), "0") << "the program is started without arguments";
    EXPECT_TRUE(h.boxes.shown.empty());
  } else {
    ASSERT_EQ(h.boxes.shown.size(), 1u);
    EXPECT_EQ(h.boxes.shown[0].text, "The voice training program is not installed: " + program.toStdString() +
                                         " is missing.");
    EXPECT_EQ(h.boxes.shown[0].buttons, MsgButtons::Ok);
  }
  // Neither way touches the calculator or the voice switch.
  EXPECT_EQ(w.labelSwitch->caption(), switchCaption);
  EXPECT_EQ(text(w.tResult), "0");
}

INSTANTIATE_TEST_SUITE_P(Ways, VoiceTrainingLaunch,
                         testing::Values(TrainingLaunch{"CtrlShiftV", true, pressCtrlShiftV},
                                         TrainingLaunch{"CtrlShiftVWithoutTheProgram", false, pressCtrlShiftV},
                                         TrainingLaunch{"ContextMenu", true, chooseFromContextMenu},
                                         TrainingLaunch{"ContextMenuWithoutTheProgram", false, chooseFromContextMenu}),
                         [](const testing::TestParamInfo<TrainingLaunch>& param) { return std::string(param.param.name); });

// Widgets need one QApplication that lives through all tests, so the program has its own main. The
// platform must be chosen before the application is constructed, because Qt loads it there; the
// font substitutes follow once it exists.
int main(int argc, char** argv) {
  useOffscreenPlatform();
  QApplication app(argc, argv);
  installFontSubstitutes();
  testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
