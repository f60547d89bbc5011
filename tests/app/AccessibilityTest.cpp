// The main window and its trays as assistive technology sees them, headless:
// what is announced (results, the status line, the trays), what can be read
// and not written, what the keyboard reaches, what is hidden, and the
// contrast of the focus and of text over the skin, measured in grabs of the
// window as it is drawn.

#include "app/fMain.h"
#include "platform/Announcer.h"
#include "platform/DisplayBox.h"
#include "platform/FocusRing.h"
#include "platform/Label.h"
#include "voice/PhraseInterpreter.h"
#include "tests/support/FakeServices.h"
#include "tests/support/AccessibilityEvents.h"
#include "tests/support/QuietVoice.h"

#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QApplication>
#include <QClipboard>
#include <QImage>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QSlider>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <memory>
#include <vector>

using namespace orvim;
using namespace orvim::test;

namespace {

// Members are destroyed in reverse order, so the window, declared last, goes before the message
// box, settings and counter its services were made from; keep it last. The end callback captures
// this, so a harness must not be moved once it has been started.
struct Harness {
  ScriptedMessageBox boxes;
  MemorySettingsStore settings;
  int ends = 0;
  std::unique_ptr<fMain> window;

  // Returns a window that is started, active and past its voice start, so tests begin from a
  // settled state. The checks are EXPECT because gtest's ASSERT macros return without a value and
  // cannot be used in a function that returns a reference.
  fMain& start() {
    window = std::make_unique<fMain>(TwipsScale{15, 15},
                                     MainServices{boxes, settings, [this] { ++ends; }, quietVoice(), ORVIM_GRAMMAR_DIR});
    window->startUp();
    // Tests compare exact lists of announcements and read whether voice listens, so the voice
    // start must be over before they act. The wait ends as soon as it has run; 10 seconds is only
    // the limit.
    EXPECT_TRUE(QTest::qWaitFor([this] { return window->voiceStartHasRun(); }, 10000));
    // Without an active window QApplication::focusWidget() is null, and the checks on the Tab
    // cycle would have nothing to compare.
    QApplication::setActiveWindow(window.get());
    EXPECT_TRUE(QTest::qWaitForWindowActive(window.get()));
    window->trayDock().setStepInterval(std::chrono::milliseconds(0));
    return *window;
  }
};

// The announcements made while the action ran and its events were handled.
QStringList announcementsOf(fMain& w, const std::function<void()>& action) {
  // The spy is connected before the action and dies with this call, so anything announced earlier,
  // such as during the start, is not in the list.
  QSignalSpy spy(&w.announcer(), &Announcer::announced);
  action();
  // Running the event loop for 20 ms lets an announcement that is not made directly within the
  // action still arrive. One that came later than that would be missed here.
  QTest::qWait(20);
  QStringList said;
  for (const QList<QVariant>& args : spy) said << args.at(0).toString();
  return said;
}

// Sends every key to the given widget, wherever the focus is or moves to meanwhile. "5+3=" is four
// separate clicks, each a press and a release.
void type(QWidget* at, const char* keys) {
  for (const char* k = keys; *k != '\0'; ++k) QTest::keyClick(at, *k);
}

// Qt owns the interface returned, so callers must not delete it.
QAccessibleInterface* face(QObject* object) { return QAccessible::queryAccessibleInterface(object); }

}  // namespace

// Results are said once, however they were reached; digits are not (the
// screen reader echoes the keys typed).
struct SpokenCase {
  // Becomes part of the gtest name, so it must be unique in the table and hold only letters,
  // digits and underscores.
  const char* name;
  std::function<void(fMain&)> input;
  // The announcements in the order they must come; an empty list demands silence.
  std::vector<const char*> said;
};

class SpokenResults : public testing::TestWithParam<SpokenCase> {};

// Compares the whole list, so a repeated or an additional announcement fails as much as a missing
// one. The announcer must also still hold the last message; for silent input it must hold none,
// which means that the start may not have left one there either.
TEST_P(SpokenResults, AreAnnouncedOnceAfterTheInput) {
  Harness h;
  fMain& w = h.start();
  const QStringList said = announcementsOf(w, [&] { GetParam().input(w); });
  QStringList expected;
  for (const char* s : GetParam().said) expected << QString::fromUtf8(s);
  EXPECT_EQ(said, expected);
  EXPECT_EQ(w.announcer().message(), expected.isEmpty() ? QString() : expected.back());
}

// Each row runs on a fresh window, so no row sees the display or status of another. In "2+3*" the
// second operator completes 2+3, so 5 is said although no equals was typed.
INSTANTIATE_TEST_SUITE_P(
    Inputs, SpokenResults,
    testing::Values(
        SpokenCase{"typed_5_plus_3_equals", [](fMain& w) { type(w.tResult, "5+3="); }, {"8"}},
        SpokenCase{"digits_alone_say_nothing", [](fMain& w) { type(w.tResult, "12.5"); }, {}},
        SpokenCase{"chained_operator_says_the_intermediate_result", [](fMain& w) { type(w.tResult, "2+3*"); }, {"5"}},
        SpokenCase{"clicked_keys",
                   [](fMain& w) {
                     // The indexes are positions in Command1, not characters: 7 and 6 are the
                     // digits, 12 multiplies and 14 is equals, giving 42.
                     for (int key : {7, 12, 6, 14}) QTest::mouseClick(w.Command1[key], Qt::LeftButton);
                   },
                   {"42"}},
        SpokenCase{"pasted_number",
                   [](fMain& w) {
                     // The clipboard is shared with whatever else runs, so the row fills it itself
                     // just before pasting. Unlike typed digits, a pasted number is announced.
                     QGuiApplication::clipboard()->setText(QStringLiteral("-12"));
                     QTest::keyClick(w.tResult, Qt::Key_V, Qt::ControlModifier);
                   },
                   {"-12"}},
        // The result first, then what was heard, in one announcement: the
        // status line never cuts the result off.
        SpokenCase{"voice_phrase", [](fMain& w) { RC_Recognition("five plus three equals", w); },
                   {"8. Result: five plus three equals"}},
        SpokenCase{"voice_digits_say_what_was_heard", [](fMain& w) { RC_Recognition("one two", w); },
                   {"Result: one two"}}),
    [](const testing::TestParamInfo<SpokenCase>& row) { return std::string(row.param.name); });

// A failed calculation: the result display, then what the status line says
// went wrong, whatever its words.
TEST(SpokenFailures, SayTheResultThenTheStatusLine) {
  Harness h;
  fMain& w = h.start();
  const QString before = w.labelStatus->text();
  const QStringList said = announcementsOf(w, [&] { type(w.tResult, "1/0="); });
  // Were the status line unchanged, the comparison below could pass with its old text, so the test
  // stops here. The expected words are then read from the two widgets, which lets either be
  // reworded without touching this test.
  ASSERT_NE(w.labelStatus->text(), before) << "the status line says nothing of the failure";
  EXPECT_EQ(said, QStringList{w.tResult->text() + QStringLiteral(". ") + w.labelStatus->text()});
}

TEST(Announcer, IsAStatusLineNotificationShownAnewForEachMessage) {
  Harness h;
  fMain& w = h.start();
  // Made after the start, so the events of showing the window are not counted.
  AccessibilityEvents log;
  type(w.tResult, "5+3=");
  QTest::qWait(20);
  // Found by its type among the children of the status line, which also proves where it sits; its
  // accessible parent below must then be the status bar.
  const auto* announcer = w.labelStatus->findChild<Announcer*>();
  ASSERT_NE(announcer, nullptr);
  QAccessibleInterface* a = face(const_cast<Announcer*>(announcer));
  EXPECT_EQ(a->role(), QAccessible::Notification);
  EXPECT_EQ(a->text(QAccessible::Name), QStringLiteral("8"));
  ASSERT_NE(a->parent(), nullptr);
  EXPECT_EQ(a->parent()->role(), QAccessible::StatusBar);
  // Of the four keys only the equals makes an announcement, so the notification is shown exactly
  // once.
  EXPECT_EQ(AccessibilityEvents::count(const_cast<Announcer*>(announcer), QAccessible::ObjectShow), 1);
  // The notification takes no focus and no room.
  EXPECT_FALSE(a->state().focusable);
  EXPECT_LE(announcer->width() * announcer->height(), 1);
}

// A display tells of a change only when its text changed: "0" to "0" is none.
TEST(DisplayEvents, ComeOnlyForARealChangeOfText) {
  Harness h;
  fMain& w = h.start();
  const std::vector<QLineEdit*> displays{w.tResult, w.tval[0], w.toper, w.tval[1]};
  std::map<QObject*, int> changes;
  AccessibilityEvents log;
  // For each key the texts before and after are compared, so a display counts at most one change
  // per key. A display that was cleared and then refilled within one key, with an event for each
  // step, would have more events than changes and fail.
  for (char key : std::string("5+3=0.5%")) {
    std::vector<QString> before;
    for (QLineEdit* d : displays) before.push_back(d->text());
    QTest::keyClick(w.tResult, key);
    for (std::size_t i = 0; i < displays.size(); ++i) changes[displays[i]] += displays[i]->text() != before[i] ? 1 : 0;
  }
  for (QLineEdit* d : displays) {
    // A change may be reported as an update, an insertion or a removal. The three are added up, so
    // one change reported in two ways fails too.
    const int events = AccessibilityEvents::count(d, QAccessible::TextUpdated) +
                       AccessibilityEvents::count(d, QAccessible::TextInserted) +
                       AccessibilityEvents::count(d, QAccessible::TextRemoved);
    EXPECT_EQ(events, changes[d]) << d->objectName().toStdString();
  }
  // Without this, no changes and no events at all would pass as equal.
  EXPECT_GT(changes[w.tResult], 0);
}

// The status line and the date line can be read, and tell of their changes.
TEST(ReadableLabels, StatusAndDateLinesOfferTheirTextAndTellOfChanges) {
  Harness h;
  fMain& w = h.start();
  QAccessibleInterface* status = face(w.labelStatus);
  EXPECT_EQ(status->role(), QAccessible::StatusBar);
  EXPECT_EQ(status->text(QAccessible::Name), QStringLiteral("Status"));
  ASSERT_NE(status->textInterface(), nullptr);
  // An end of -1 must read to the end of the text; further down the same interface is read with
  // its character count, so both ways of asking are covered.
  EXPECT_EQ(status->textInterface()->text(0, -1), QStringLiteral("Ready to roll."));

  // The log starts before the first phrase, so its single update is the one counted; the repeated
  // phrase leaves the same words in the line and the count must stay at 1.
  AccessibilityEvents log;
  RC_Recognition("five plus three equals", w);
  EXPECT_EQ(status->textInterface()->text(0, status->textInterface()->characterCount()),
            QStringLiteral("Result: five plus three equals"));
  EXPECT_EQ(AccessibilityEvents::count(w.labelStatus, QAccessible::TextUpdated), 1);
  RC_Recognition("five plus three equals", w);  // the same text again: no change
  EXPECT_EQ(AccessibilityEvents::count(w.labelStatus, QAccessible::TextUpdated), 1);

  QAccessibleInterface* date = face(w.Label1);
  EXPECT_EQ(date->text(QAccessible::Name), QStringLiteral("Date and time"));
  ASSERT_NE(date->textInterface(), nullptr);
  EXPECT_EQ(date->textInterface()->text(0, -1), w.Label1->text());
  // Keeps the comparison above from passing on two empty strings.
  EXPECT_FALSE(w.Label1->text().isEmpty());
  // The clock's next tick rewrites it.
  EXPECT_TRUE(QTest::qWaitFor([&] { return AccessibilityEvents::count(w.Label1, QAccessible::TextUpdated) >= 1; }, 2500));
  EXPECT_EQ(date->textInterface()->text(0, -1), w.Label1->text());
}

// The status line's own news is said too, politely.
TEST(ReadableLabels, StatusLineNewsIsAnnounced) {
  Harness h;
  fMain& w = h.start();
  // Saving asks a question through the message box, and this scripted Yes answers it. It can be
  // set after the start because the window uses the harness's own box.
  h.boxes.answers = {MsgResult::Yes};
  const QStringList said = announcementsOf(w, [&] { w.saveColors(); });
  // Stops here on an empty list, since back() needs at least one entry. Only the last announcement
  // is checked, so others may come before it.
  ASSERT_FALSE(said.isEmpty());
  EXPECT_EQ(said.back(), w.labelStatus->text());
  EXPECT_TRUE(said.back().contains(QStringLiteral("saved"))) << said.back().toStdString();
}

// The result display is read-only to assistive technology as it is to the
// keyboard, and the keyboard can reach it, with its focus shown.
TEST(ResultDisplay, IsReadOnlyTextThatAssistiveTechnologyCannotWrite) {
  Harness h;
  fMain& w = h.start();
  type(w.tResult, "5+3=");
  QAccessibleInterface* result = face(w.tResult);
  EXPECT_EQ(result->text(QAccessible::Name), QStringLiteral("Result"));
  EXPECT_EQ(result->editableTextInterface(), nullptr);
  EXPECT_TRUE(result->state().readOnly);
  EXPECT_FALSE(result->state().editable);
  ASSERT_NE(result->textInterface(), nullptr);
  EXPECT_EQ(result->textInterface()->text(0, -1), QStringLiteral("8"));
  EXPECT_EQ(result->text(QAccessible::Value), QStringLiteral("8"));
  // Writing through the value changes nothing either; + 1 = gives 9.
  if (QAccessibleValueInterface* value = result->valueInterface()) value->setCurrentValue(42);
  EXPECT_EQ(w.tResult->text(), QStringLiteral("8"));
  type(w.tResult, "+1=");
  EXPECT_EQ(w.tResult->text(), QStringLiteral("9"));
  for (QLineEdit* box : {w.tval[0], w.toper, w.tval[1]}) {
    EXPECT_EQ(face(box)->editableTextInterface(), nullptr) << box->objectName().toStdString();
  }
}

// With no tray open the cycle stays in the main window: the result display comes just before
// Command1[15] and just after the arrow TIn, so Tab from that arrow wraps round to the display.
TEST(ResultDisplay, TabAndShiftTabComeBackToItFromEitherEnd) {
  Harness h;
  fMain& w = h.start();
  w.Command1[15]->setFocus(Qt::TabFocusReason);
  QTest::keyClick(w.Command1[15], Qt::Key_Tab, Qt::ShiftModifier);
  EXPECT_EQ(QApplication::focusWidget(), w.tResult);
  QTest::keyClick(w.tResult, Qt::Key_Tab, Qt::ShiftModifier);
  EXPECT_EQ(QApplication::focusWidget(), w.arrows[Arrow::TIn][0]);
  QTest::keyClick(w.arrows[Arrow::TIn][0], Qt::Key_Tab);
  EXPECT_EQ(QApplication::focusWidget(), w.tResult);
}

// The trays: named by their side, rows in reading order, reached from the
// main window's Tab cycle and left again, their sliding announced.
TEST(TraysForTheKeyboard, TabRunsFromTheMainWindowThroughEachOpenTrayAndBack) {
  Harness h;
  fMain& w = h.start();
  w.trayDock().slideOutRight();
  w.trayDock().slideOutTop();
  SkinTray* right = w.trayDock().tray(TrayDock::Side::Right);
  SkinTray* top = w.trayDock().tray(TrayDock::Side::Top);
  ASSERT_NE(right, nullptr);
  ASSERT_NE(top, nullptr);
  // This first entry is never compared, because the loop below starts at 1. The walk begins on the
  // last arrow, whose Tab now leads into the right tray instead of back to the result display.
  std::vector<QWidget*> expected{w.tResult};
  for (SkinTray* tray : {right, top}) {
    // Within a row the slider comes before its text box, and the rows run from 0 up. The right
    // tray comes before the top one.
    for (int row = 0; row < SkinTray::kRows; ++row) {
      expected.push_back(tray->slider(row));
      expected.push_back(tray->text(row));
    }
  }
  expected.push_back(w.tResult);
  QWidget* last = w.arrows[Arrow::TIn][0];
  last->setFocus(Qt::TabFocusReason);
  QWidget* at = last;
  // Into another window, the focus arrives once that window is active.
  const auto tabTo = [](QWidget* from, QWidget* to, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    QTest::keyClick(from, Qt::Key_Tab, modifiers);
    (void)QTest::qWaitFor([to] { return QApplication::focusWidget() == to; }, 2000);
    // Returns whatever has the focus once the wait is over, even if that is the wrong widget or
    // none, so that the caller's check can name it.
    return QApplication::focusWidget();
  };
  for (std::size_t i = 1; i < expected.size(); ++i) {
    at = tabTo(at, expected[i]);
    // Has to stop the test, because the next Tab is sent from this widget, which may be null.
    ASSERT_EQ(at, expected[i]) << "Tab " << i << " reached "
                               << (at ? at->window()->objectName().toStdString() + " " + at->objectName().toStdString()
                                      : "nothing");
  }
  // Shift+Tab from the result display goes back into the last open tray.
  EXPECT_EQ(tabTo(at, top->text(2), Qt::ShiftModifier), top->text(2));
  EXPECT_EQ(tabTo(top->text(2), top->slider(2), Qt::ShiftModifier), top->slider(2));
  // Going backwards from the first control of one tray must land on the last control of the tray
  // before it, not in the main window.
  top->slider(0)->setFocus(Qt::TabFocusReason);
  EXPECT_EQ(tabTo(top->slider(0), right->text(2), Qt::ShiftModifier), right->text(2));
  // A closed tray drops out of the cycle.
  w.trayDock().slideInTop();
  EXPECT_EQ(tabTo(right->text(2), w.tResult), w.tResult);
}

TEST(TraysForTheKeyboard, TraysAreNamedBySideAndTheirSlidingIsAnnounced) {
  Harness h;
  fMain& w = h.start();
  // One shortcut moves all four trays, yet exactly one announcement is allowed for it, not one for
  // each tray.
  EXPECT_EQ(announcementsOf(w, [&] { QTest::keyClick(w.tResult, Qt::Key_T, Qt::ControlModifier); }),
            QStringList{QStringLiteral("Skin trays out")});
  const std::vector<std::pair<TrayDock::Side, const char*>> names{{TrayDock::Side::Right, "Right skin tray"},
                                                                 {TrayDock::Side::Left, "Left skin tray"},
                                                                 {TrayDock::Side::Bottom, "Bottom skin tray"},
                                                                 {TrayDock::Side::Top, "Top skin tray"}};
  for (const auto& [side, name] : names) {
    QAccessibleInterface* tray = face(w.trayDock().tray(side));
    EXPECT_EQ(tray->text(QAccessible::Name), QLatin1String(name));
    EXPECT_EQ(tray->role(), QAccessible::Window);
  }
  // The same shortcut brings the trays back in, so the left tray is closed again when its own
  // arrow is pressed below.
  EXPECT_EQ(announcementsOf(w, [&] { QTest::keyClick(w.tResult, Qt::Key_T, Qt::ControlModifier); }),
            QStringList{QStringLiteral("Skin trays in")});
  // One arrow, pressed from the keyboard.
  ArrowImage* leftOut = w.arrows[Arrow::LOut][0];
  leftOut->setFocus(Qt::TabFocusReason);
  EXPECT_EQ(announcementsOf(w, [&] { QTest::keyClick(leftOut, Qt::Key_Space); }),
            QStringList{QStringLiteral("Left tray out")});
  EXPECT_NE(w.trayDock().isOpen(TrayDock::Side::Left), 0);
}

// Windows are frames; decoration is hidden; each arrow is there once.
TEST(Roles, WindowsAreFramesAndOnlyControlsAreExposed) {
  Harness h;
  fMain& w = h.start();
  QAccessibleInterface* window = face(&w);
  EXPECT_EQ(window->role(), QAccessible::Window);
  EXPECT_EQ(window->text(QAccessible::Name), QStringLiteral("Voice-Driven Calculator"));
  std::map<QString, int> arrowNames;
  for (int i = 0; i < window->childCount(); ++i) {
    QAccessibleInterface* child = window->child(i);
    const QString name = child->text(QAccessible::Name);
    for (const char* decoration : {"Ring", "Grip line", "Move the window"}) {
      EXPECT_NE(name, QLatin1String(decoration));
    }
    // Looking a child up must give back the index it was fetched by, or a screen reader walking
    // between siblings would lose its place.
    EXPECT_EQ(window->indexOfChild(child), i);
    if (qobject_cast<ArrowImage*>(child->object()) != nullptr) {
      ++arrowNames[name];
      EXPECT_TRUE(child->state().focusable) << name.toStdString();
    }
  }
  // Eight different names, each counted once below. If a second image of an arrow were exposed
  // under the same name, this would still be 8, but that name's count would be 2.
  EXPECT_EQ(arrowNames.size(), 8u);
  for (const auto& [name, count] : arrowNames) EXPECT_EQ(count, 1) << name.toStdString();
}

TEST(Roles, TheVoiceSwitchIsAToggleCheckedWhileVoiceReallyListens) {
  Harness h;
  fMain& w = h.start();
  QAccessibleInterface* voiceSwitch = face(w.labelSwitch);
  EXPECT_EQ(voiceSwitch->role(), QAccessible::CheckBox);
  EXPECT_EQ(voiceSwitch->text(QAccessible::Name), QStringLiteral("Voice recognition"));
  EXPECT_TRUE(voiceSwitch->state().checkable);
  EXPECT_EQ(static_cast<bool>(voiceSwitch->state().checked), w.voiceInput().listening());
  // Together with the line above this fixes the starting point: voice listens and the switch is
  // checked, so the first press has something to turn off.
  EXPECT_TRUE(w.voiceInput().listening());
  AccessibilityEvents log;
  // Presses the switch as assistive technology would, through the action interface and without
  // mouse or keyboard. Each press flips the state and the first must raise exactly one state
  // change.
  voiceSwitch->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
  EXPECT_FALSE(w.voiceInput().listening());
  EXPECT_FALSE(voiceSwitch->state().checked);
  EXPECT_EQ(AccessibilityEvents::count(w.labelSwitch, QAccessible::StateChanged), 1);
  // The description tells what the next press will do, so after stopping it offers to start.
  EXPECT_EQ(voiceSwitch->text(QAccessible::Description), QStringLiteral("Start Voice Recognition"));
  voiceSwitch->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
  EXPECT_TRUE(voiceSwitch->state().checked);
}

TEST(Roles, WithoutAGrammarTheSwitchSaysVoiceIsNotListening) {
  Harness h;
  // Built by hand rather than with start(), because the grammar directory has to be one that does
  // not exist. Nothing here needs the focus, so the window is not activated.
  h.window = std::make_unique<fMain>(TwipsScale{15, 15},
                                     MainServices{h.boxes, h.settings, [] {}, quietVoice(), "/nonexistent"});
  h.window->startUp();
  ASSERT_TRUE(QTest::qWaitFor([&] { return h.window->voiceStartHasRun(); }, 10000));
  // The text still offers to stop, as if voice were on, while the checked state must be off: that
  // state follows whether voice listens, not what the label says.
  EXPECT_EQ(h.window->labelSwitch->text(), QStringLiteral("Stop Voice Recognition"));
  EXPECT_FALSE(face(h.window->labelSwitch)->state().checked);
}
