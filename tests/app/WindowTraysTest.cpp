// The main window's wiring of its tray dock, headless: its arrows sliding the
// trays out and in (and lighting under the mouse), "T", its drag strip
// re-docking the open trays, its paint showing them again, a tray edit
// repainting it, and clicks and moves that arrive inside a slide's steps.

#include "app/fMain.h"
#include "platform/DragStrip.h"
#include "platform/Label.h"
#include "tests/support/FakeServices.h"
#include "tests/support/QuietVoice.h"
#include "trays/TrayDock.h"

#include <QApplication>
#include <QLineEdit>
#include <QMouseEvent>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

using namespace orvim;
using Side = SkinTray::Side;

// Positions in failure messages as (left, top) in twips.
static void PrintTo(const QPointF& p, std::ostream* os) { *os << '(' << p.x() << ", " << p.y() << ')'; }

namespace {

// With 15 twips per pixel this places the main window at pixel (200, 100), so its own position
// needs no rounding. The expected tray positions below are derived from these two values.
constexpr float L = 3000;
constexpr float T = 1500;

// Every slide calls the step hook, which counts the step, notes which tray moved and runs the
// actions due at that count. A test can so act in the middle of a slide without threads or
// waiting. The hook and the service callback capture this, so a Harness must stay where it was
// built.
struct Harness {
  test::ScriptedMessageBox boxes;
  test::MemorySettingsStore settings;
  int ends = 0;
  std::unique_ptr<fMain> window;
  int steps = 0;
  // Runs at the given step of whatever slide is going on (1 = the first).
  std::vector<std::pair<int, std::function<void()>>> atStep;
  // The side that moved at each step, one entry per run of steps.
  std::vector<Side> moves;
  // Pixel positions at the last recorded step, indexed by Side. They start at (0, 0), so a tray
  // first seen anywhere else counts as moved.
  std::array<QPoint, 4> lastPos{};

  Harness() {
    window = std::make_unique<fMain>(TwipsScale(15, 15), MainServices{boxes, settings, [this] { ++ends; }, test::quietVoice(), ORVIM_GRAMMAR_DIR});
    window->startUp();
    // Placed before any slide, so that the slides start from known coordinates.
    window->setPositionTwips(L, T);
    // No pause between steps, yet each slide still processes pending events as it goes, which the
    // nested tests depend on.
    dock().setStepInterval(std::chrono::milliseconds(0));
    // Runs once the step has moved its tray: at step 1 of the right tray's slide out its left is
    // already 3060, not 3000.
    dock().setStepHook([this] {
      ++steps;
      recordMoves();
      // The actions run while this list is being walked, so they must not add to or clear atStep;
      // they post events or change other state instead.
      for (auto& [when, what] : atStep) {
        if (when == steps) what();
      }
    });
  }
  TrayDock& dock() { return window->trayDock(); }
  // Only for a tray that has slid out at least once: the dock returns null for one that has not,
  // and this dereferences it.
  SkinTray& tray(Side side) { return *dock().tray(side); }
  float left(Side side) { return tray(side).leftTwips(); }
  float top(Side side) { return tray(side).topTwips(); }
  // Counts the steps taken during the call, including those of slides nested inside it, as the
  // hook does not tell one slide from another. Resetting the count also makes entries left in
  // atStep due again in the next run.
  int run(const std::function<void()>& slide) {
    steps = 0;
    slide();
    return steps;
  }
  // Collapses consecutive steps of one tray into a single entry: right, right, left, right is
  // recorded as right, left, right. Clearing moves leaves lastPos alone, so trays that stand still
  // afterwards are not reported.
  void recordMoves() {
    for (Side side : {Side::Right, Side::Left, Side::Bottom, Side::Top}) {
      // A tray that has never slid out may not exist yet.
      SkinTray* t = dock().tray(side);
      if (t == nullptr) continue;
      const auto i = static_cast<std::size_t>(side);
      // A step of 60 twips is 4 pixels, so a full step shows in the pixel position. A clamped last
      // step may be too short to show, which does no harm, as its side is already the latest
      // entry.
      if (t->pos() != lastPos[i] && (moves.empty() || moves.back() != side)) moves.push_back(side);
      lastPos[i] = t->pos();
    }
  }
};

// A click as the window system delivers it: press and release queued, run by
// the next processing of pending events (inside a slide: its next step).
void postClick(QWidget* target) {
  // The events go straight to the target, with no search for the widget under the mouse, so a
  // small offset does for every control and a hidden arrow image can be clicked too.
  const QPointF at(2, 2);
  const QPointF global = target->mapToGlobal(at);
  // Qt takes ownership of a posted event and deletes it after delivery, hence new without delete.
  QCoreApplication::postEvent(target, new QMouseEvent(QEvent::MouseButtonPress, at, global, Qt::LeftButton,
                                                      Qt::LeftButton, Qt::NoModifier));
  // The last button argument is the set still held after the event, so it is empty on release
  // although the left button caused it.
  QCoreApplication::postEvent(target, new QMouseEvent(QEvent::MouseButtonRelease, at, global, Qt::LeftButton,
                                                      Qt::NoButton, Qt::NoModifier));
}

void postMouseMove(QWidget* target) {
  const QPointF at(3, 3);
  QCoreApplication::postEvent(target, new QMouseEvent(QEvent::MouseMove, at, target->mapToGlobal(at), Qt::NoButton,
                                                      Qt::NoButton, Qt::NoModifier));
}

// Image 0 is the resting picture and image 1 the lit one.
QWidget* arrow(fMain& w, Arrow a) { return w.arrows[a][0]; }

// All positions are (left, top) in twips and may fall between pixels, such as -1205 or 5002.5,
// because the trays report exact twips. The way in has its own end point, since a slide in that
// does not clamp runs past where the slide out began.
struct SlideCase {
  const char* name;
  Side side;
  Arrow out, in;
  QPointF firstStep;     // where the first step of the slide out puts the tray
  QPointF docked;        // end of the slide out
  int outSteps;
  QPointF closed;        // where the slide in leaves the tray (hidden)
  int inSteps;
};

// GoogleTest finds this by the argument's type and prints the row's name in failures instead of
// its raw bytes.
void PrintTo(const SlideCase& c, std::ostream* os) { *os << c.name; }

class Slide : public testing::TestWithParam<SlideCase> {};

}  // namespace

TEST_P(Slide, OutFromUnderTheMainWindowToItsDockAndBackIn) {
  const SlideCase& c = GetParam();
  Harness h;
  std::vector<QPointF> positions;
  h.atStep.push_back({1, [&] { positions.emplace_back(h.left(c.side), h.top(c.side)); }});
  postClick(arrow(*h.window, c.out));
  // The slide runs within the handling of the click, so this single call returns only when the
  // tray has arrived, and the count covers the whole way.
  const int out = h.run([] { QCoreApplication::processEvents(); });
  ASSERT_EQ(positions.size(), 1u);
  EXPECT_EQ(positions[0], c.firstStep);
  EXPECT_EQ(out, c.outSteps);
  EXPECT_EQ(QPointF(h.left(c.side), h.top(c.side)), c.docked);
  EXPECT_TRUE(h.tray(c.side).isVisible());
  // An open tray's flag is -1 and a closed one's 0, so testing it against 1 would fail.
  EXPECT_EQ(h.dock().isOpen(c.side), TrayDock::kTrue);

  postClick(arrow(*h.window, c.in));
  // Without this the step 1 action would fire again during the slide in.
  h.atStep.clear();
  const int in = h.run([] { QCoreApplication::processEvents(); });
  EXPECT_EQ(in, c.inSteps);
  EXPECT_EQ(QPointF(h.left(c.side), h.top(c.side)), c.closed);
  EXPECT_FALSE(h.tray(c.side).isVisible());
  EXPECT_EQ(h.dock().isOpen(c.side), TrayDock::kFalse);
}

// Main window at (3000, 1500), 5400 x 6885 twips; SlideStep 60.
INSTANTIATE_TEST_SUITE_P(
    Trays, Slide,
    testing::Values(
        // 5220 twips: 87 steps, clamped out, exact back in.
        SlideCase{"right", Side::Right, Arrow::Out, Arrow::In, {3060, 2100}, {8220, 2100}, 87, {3000, 2100}, 87},
        // Out to L - 4305 + 100 = -1205 (the last step clamps); in without
        // clamping: 71 steps of 60 overshoot L by 55.
        SlideCase{"left", Side::Left, Arrow::LOut, Arrow::LIn, {2940, 2100}, {-1205, 2100}, 71, {3055, 2100}, 71},
        // From T + H / 2 = 4942.5 down to 8285; in to near16(4942.5) = 4942
        // without clamping: 56 steps end 17 above it.
        SlideCase{"bottom", Side::Bottom, Arrow::BOut, Arrow::BIn, {3450, 5002.5}, {3450, 8285}, 56, {3450, 4925}, 56},
        // From T + 100 up to T - 2025 + 100 = -425 and back, clamped both ways.
        SlideCase{"top", Side::Top, Arrow::TOut, Arrow::TIn, {3450, 1540}, {3450, -425}, 34, {3450, 1600}, 34}),
    [](const testing::TestParamInfo<SlideCase>& param) { return std::string(param.param.name); });


namespace {

// The only open tray, and where a re-dock puts it with the main window at
// (3600, 1200).
struct DockedCase {
  const char* name;
  Side side;
  QPointF docked;
};

void PrintTo(const DockedCase& c, std::ostream* os) { *os << c.name; }

class OneTrayOpen : public testing::TestWithParam<DockedCase> {};

}  // namespace

TEST_P(OneTrayOpen, DragStripReDocksItAndAMainWindowPaintShowsIt) {
  const DockedCase& c = GetParam();
  Harness h;
  // Opens all four, so that each of them exists before the loops below read its position; closing
  // the other three then leaves only the side under test open.
  h.dock().toggleTrays();
  std::array<QPointF, 4> closedAt{};
  for (Side side : {Side::Right, Side::Left, Side::Bottom, Side::Top}) {
    if (side == c.side) continue;
    if (side == Side::Right) h.dock().slideInRight();
    if (side == Side::Left) h.dock().slideInLeft();
    if (side == Side::Bottom) h.dock().slideInBottom();
    if (side == Side::Top) h.dock().slideInTop();
    // Taken after the slide in, as the left and bottom trays stop short of or beyond their
    // starting points: the left one ends at 3055, not 3000.
    closedAt[static_cast<std::size_t>(side)] = QPointF(h.left(side), h.top(side));
  }
  h.window->setPositionTwips(L + 600, T - 300);
  postMouseMove(h.window->Image2);
  QCoreApplication::processEvents();
  EXPECT_EQ(QPointF(h.left(c.side), h.top(c.side)), c.docked);
  for (Side side : {Side::Right, Side::Left, Side::Bottom, Side::Top}) {
    if (side == c.side) continue;
    EXPECT_EQ(QPointF(h.left(side), h.top(side)), closedAt[static_cast<std::size_t>(side)])
        << "closed tray " << static_cast<int>(side) << " moved";
  }

  // Hiding the widgets directly leaves the dock's open flags as they are, so the repaint has to
  // tell from the flags which one to show.
  for (Side side : {Side::Right, Side::Left, Side::Bottom, Side::Top}) h.tray(side).hide();
  h.window->repaint();
  for (Side side : {Side::Right, Side::Left, Side::Bottom, Side::Top}) {
    EXPECT_EQ(h.tray(side).isVisible(), side == c.side) << "tray " << static_cast<int>(side);
  }
  EXPECT_EQ(QPointF(h.left(c.side), h.top(c.side)), c.docked) << "shown where it stood";
}

INSTANTIATE_TEST_SUITE_P(
    Trays, OneTrayOpen,
    testing::Values(DockedCase{"right", Side::Right, {8820, 1800}},   // W + L - 180, T + 600
                    DockedCase{"left", Side::Left, {-605, 1800}},     // L - 4205, T + 600
                    DockedCase{"bottom", Side::Bottom, {4050, 7985}}, // L + 450, H + T - 100
                    DockedCase{"top", Side::Top, {4050, -725}}),      // L + 450, T - 2025 + 100
    [](const testing::TestParamInfo<DockedCase>& param) { return std::string(param.param.name); });

// One click runs all four slides one after the other, and moves shows that none of them overlap.
TEST(TrayDock, ToggleWithNoneOpenSlidesAllOutRightLeftBottomTop) {
  Harness h;
  postClick(h.window->labelToggle);
  QCoreApplication::processEvents();
  EXPECT_EQ(h.moves, (std::vector<Side>{Side::Right, Side::Left, Side::Bottom, Side::Top}));
  for (Side side : {Side::Right, Side::Left, Side::Bottom, Side::Top}) EXPECT_EQ(h.dock().isOpen(side), -1);
}

// A mixed state is completed rather than reversed: the toggle slides trays in only when all four
// are open.
TEST(TrayDock, ToggleWithThreeOpenSlidesOnlyTheFourthOut) {
  Harness h;
  h.dock().toggleTrays();
  h.dock().slideInBottom();
  // The setup slides were recorded as well; dropping them leaves just what the toggle does.
  h.moves.clear();
  h.window->toggleTrays();
  EXPECT_EQ(h.moves, std::vector<Side>{Side::Bottom});
  EXPECT_EQ(h.top(Side::Bottom), 8285);
  for (Side side : {Side::Right, Side::Left, Side::Bottom, Side::Top}) EXPECT_EQ(h.dock().isOpen(side), -1);
}

TEST(TrayDock, ToggleWithAllFourOpenSlidesAllInRightLeftBottomTop) {
  Harness h;
  h.dock().toggleTrays();
  h.moves.clear();
  h.window->toggleTrays();
  EXPECT_EQ(h.moves, (std::vector<Side>{Side::Right, Side::Left, Side::Bottom, Side::Top}));
  for (Side side : {Side::Right, Side::Left, Side::Bottom, Side::Top}) {
    EXPECT_EQ(h.dock().isOpen(side), 0);
    EXPECT_FALSE(h.tray(side).isVisible());
  }
}

// Unlike the single-tray cases, this has three open trays re-docked by one mouse move, with the
// fourth created but closed.
TEST(TrayDock, DragStripMouseMoveReDocksOpenTraysOnly) {
  Harness h;
  h.dock().slideOutRight();
  h.dock().slideOutLeft();
  h.dock().slideOutBottom();
  h.dock().slideOutTop();
  h.dock().slideInTop();
  h.window->setPositionTwips(L + 600, T - 300);
  postMouseMove(h.window->Image2);
  QCoreApplication::processEvents();
  EXPECT_EQ(QPointF(h.left(Side::Right), h.top(Side::Right)), QPointF(8820, 1800));
  EXPECT_EQ(QPointF(h.left(Side::Left), h.top(Side::Left)), QPointF(-605, 1800));
  EXPECT_EQ(QPointF(h.left(Side::Bottom), h.top(Side::Bottom)), QPointF(4050, 7985));
  EXPECT_EQ(QPointF(h.left(Side::Top), h.top(Side::Top)), QPointF(3450, 1600)) << "closed: not moved";
}

TEST(TrayDock, MainWindowPaintShowsTheOpenTraysAgain) {
  Harness h;
  h.dock().slideOutRight();
  h.dock().slideOutLeft();
  h.dock().slideInRight();
  h.tray(Side::Left).hide();
  h.window->repaint();
  EXPECT_TRUE(h.tray(Side::Left).isVisible());
  EXPECT_FALSE(h.tray(Side::Right).isVisible());
  // The top tray was never slid out, and the paint must not create it. Harness::tray would
  // dereference null here.
  EXPECT_EQ(h.dock().tray(Side::Top), nullptr);
}

TEST(TrayDock, ArrowsLightUpUnderTheMouseAndRestOverTheWindowSurface) {
  Harness h;
  fMain& w = *h.window;
  // sendEvent does not take the event: it lives on the stack.
  QMouseEvent over(QEvent::MouseMove, QPointF(2, 2), QPointF(2, 2), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
  // Sent rather than posted, so the arrow has changed by the time the call returns and no event
  // processing is needed.
  QApplication::sendEvent(w.arrows[Arrow::Out][0], &over);
  EXPECT_TRUE(w.arrows[Arrow::Out][1]->isVisible());
  EXPECT_FALSE(w.arrows[Arrow::Out][0]->isVisible());
  EXPECT_TRUE(w.arrows[Arrow::In][0]->isVisible());
  EXPECT_FALSE(w.arrows[Arrow::In][1]->isVisible());
  // Leaving for another control (the drag strip) keeps the light on.
  postMouseMove(w.Image2);
  QCoreApplication::processEvents();
  EXPECT_TRUE(w.arrows[Arrow::Out][1]->isVisible());
  // Only a move over the window itself puts the arrow back to rest.
  postMouseMove(&w);
  QCoreApplication::processEvents();
  EXPECT_TRUE(w.arrows[Arrow::Out][0]->isVisible());
  EXPECT_FALSE(w.arrows[Arrow::Out][1]->isVisible());
}

namespace {

// An arrow and the other arrow of its side.
struct ArrowPairCase {
  const char* name;
  // The mouse visits other first and arrow second, so the row names read in the reverse of the
  // field order: "cmdIn_then_cmdOut" has arrow Out and other In.
  Arrow arrow, other;
};

void PrintTo(const ArrowPairCase& c, std::ostream* os) { *os << c.name; }

class ArrowPair : public testing::TestWithParam<ArrowPairCase> {};

}  // namespace

TEST_P(ArrowPair, MovingFromOneArrowToTheOtherOfItsSideLightsOnlyTheSecond) {
  const ArrowPairCase& c = GetParam();
  Harness h;
  fMain& w = *h.window;
  const auto hover = [&](Arrow a) {
    QMouseEvent over(QEvent::MouseMove, QPointF(2, 2), QPointF(2, 2), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(w.arrows[a][0], &over);
  };
  hover(c.other);
  hover(c.arrow);
  // Goes over the arrows of all sides, so lighting one on another side by mistake fails too.
  for (int i = 0; i < kArrowCount; ++i) {
    const auto a = static_cast<Arrow>(i);
    const bool lit = a == c.arrow;
    EXPECT_EQ(w.arrows[a][1]->isVisible(), lit) << "arrow " << i << " image 1";
    EXPECT_EQ(w.arrows[a][0]->isVisible(), !lit) << "arrow " << i << " image 0";
  }
}

INSTANTIATE_TEST_SUITE_P(
    Arrows, ArrowPair,
    testing::Values(ArrowPairCase{"cmdIn_then_cmdOut", Arrow::Out, Arrow::In},
                    ArrowPairCase{"cmdOut_then_cmdIn", Arrow::In, Arrow::Out},
                    ArrowPairCase{"cmdLIn_then_cmdLOut", Arrow::LOut, Arrow::LIn},
                    ArrowPairCase{"cmdLOut_then_cmdLIn", Arrow::LIn, Arrow::LOut},
                    ArrowPairCase{"cmdBIn_then_cmdBOut", Arrow::BOut, Arrow::BIn},
                    ArrowPairCase{"cmdBOut_then_cmdBIn", Arrow::BIn, Arrow::BOut},
                    ArrowPairCase{"cmdTIn_then_cmdTOut", Arrow::TOut, Arrow::TIn},
                    ArrowPairCase{"cmdTOut_then_cmdTIn", Arrow::TIn, Arrow::TOut}),
    [](const testing::TestParamInfo<ArrowPairCase>& param) { return std::string(param.param.name); });

TEST(TrayDock, ATrayEditRepaintsTheTrayAndTheMainWindow) {
  Harness h;
  h.dock().slideOutRight();
  SkinTray& t = h.tray(Side::Right);
  t.text(0)->setText(QStringLiteral("255"));
  QTest::keyClick(t.text(0), Qt::Key_Return);
  // Stop 0 is the left edge of both skins: (255, 150, 150).
  EXPECT_EQ(t.retainedImage().pixel(0, 20) & 0xFFFFFFu, 0xFF9696u);
  // The mask drops the alpha byte and leaves red, green and blue. The tray, the window and the
  // palette must agree on the edited red of 255.
  EXPECT_EQ(h.window->retainedImage().pixel(0, 20) & 0xFFFFFFu, 0xFF9696u);
  EXPECT_EQ(h.window->palette().SkinRed[0], 255);
}

// Clicks and moves that arrive while a slide processes its pending events.

TEST(NestedInASlide, OutArrowOfTheTraySlidingOutRestartsItAndTheOuterSlideEnds) {
  Harness h;
  std::vector<float> jumpedTo;
  h.atStep.push_back({10, [&] { postClick(arrow(*h.window, Arrow::Out)); }});
  h.atStep.push_back({11, [&] { jumpedTo.push_back(h.left(Side::Right)); }});
  // The outer slide has made 10 steps when the click is handled. The nested one starts over from
  // 3000 and takes its full 87, after which the outer finds the tray docked and adds none: 97 in
  // all.
  EXPECT_EQ(h.run([&] { h.dock().slideOutRight(); }), 10 + 87);
  EXPECT_EQ(jumpedTo, std::vector<float>{3060}) << "back at the start, one step on";
  EXPECT_EQ(h.left(Side::Right), 8220);
  EXPECT_EQ(h.dock().rightTrayOpen, -1);
}

TEST(NestedInASlide, InArrowDuringASlideOutAndOutArrowDuringASlideInDoNothing) {
  Harness h;
  h.atStep.push_back({5, [&] { postClick(arrow(*h.window, Arrow::In)); }});
  // A click that had any effect would change the count, by sending the tray back or starting it
  // again.
  EXPECT_EQ(h.run([&] { h.dock().slideOutRight(); }), 87);
  EXPECT_TRUE(h.tray(Side::Right).isVisible());
  h.atStep.clear();
  h.atStep.push_back({5, [&] { postClick(arrow(*h.window, Arrow::Out)); }});
  EXPECT_EQ(h.run([&] { h.dock().slideInRight(); }), 87);
  EXPECT_FALSE(h.tray(Side::Right).isVisible());
}

TEST(NestedInASlide, InArrowOfTheTraySlidingInFinishesItAndTheOuterEndsAtOnce) {
  Harness h;
  h.dock().slideOutBottom();
  h.atStep.push_back({10, [&] { postClick(arrow(*h.window, Arrow::BIn)); }});
  // A nested slide in goes on from where the tray stands, unlike a slide out. Ten outer steps
  // bring the top from 8285 to 7685, and 46 nested ones to 4925: 56 together, as without the
  // click.
  EXPECT_EQ(h.run([&] { h.dock().slideInBottom(); }), 56);
  EXPECT_EQ(h.top(Side::Bottom), 4925);
  EXPECT_FALSE(h.tray(Side::Bottom).isVisible());
  EXPECT_EQ(h.dock().bottomTrayOpen, 0);
}

TEST(NestedInASlide, AnotherTraysSlideRunsToItsEndAndTheFirstGoesOnFromWhereItStands) {
  Harness h;
  h.atStep.push_back({5, [&] { postClick(arrow(*h.window, Arrow::LOut)); }});
  // The right tray waits at 3300 after 5 steps while the left one makes its 71, then finishes its
  // remaining 82.
  EXPECT_EQ(h.run([&] { h.dock().slideOutRight(); }), 87 + 71);
  EXPECT_EQ(h.moves, (std::vector<Side>{Side::Right, Side::Left, Side::Right}));
  EXPECT_EQ(h.left(Side::Right), 8220);
  EXPECT_EQ(h.left(Side::Left), -1205);
  EXPECT_EQ(h.dock().rightTrayOpen, -1);
  EXPECT_EQ(h.dock().leftTrayOpen, -1);
}

TEST(NestedInASlide, ToggleFromATimerTickRestartsTheSlidingTrayAndOpensTheRest) {
  Harness h;
  // The zero timer fires at the first event processing inside the slide, after step 1. The right
  // tray does not count as open yet, so the toggle slides all four out, beginning with the right
  // one from its start.
  QTimer::singleShot(0, h.window.get(), [&] { h.window->toggleTrays(); });
  EXPECT_EQ(h.run([&] { h.dock().slideOutRight(); }), 1 + 87 + 71 + 56 + 34);
  for (Side side : {Side::Right, Side::Left, Side::Bottom, Side::Top}) EXPECT_EQ(h.dock().isOpen(side), -1);
  EXPECT_EQ(h.left(Side::Right), 8220);
}

TEST(NestedInASlide, DragStripMoveReDocksATraySlidingInButNotOneSlidingOut) {
  Harness h;
  h.atStep.push_back({10, [&] { postMouseMove(h.window->Image2); }});
  // A re-dock at step 10 would have put the tray at 8220 at once and cut the slide short, so the
  // full 87 shows that it was left alone.
  EXPECT_EQ(h.run([&] { h.dock().slideOutRight(); }), 87);
  // The action for step 10 is due again, as run restarts the count. After 10 steps the tray is at
  // 7620; the re-dock returns it to 8220, from where the whole 87 steps remain.
  EXPECT_EQ(h.run([&] { h.dock().slideInRight(); }), 10 + 87) << "back to the dock at step 10, then all the way";
  EXPECT_EQ(h.left(Side::Right), 3000);
}

// A window manager's own move sends the drag strip no mouse moves: the main
// window's move alone keeps the open trays beside it, except one sliding in,
// which goes on from where it stands.
TEST(WindowMoves, OpenTraysStayBesideTheWindowHoweverItMoves) {
  Harness h;
  h.run([&] { h.dock().toggleTrays(); });
  h.window->setPositionTwips(L + 600, T - 300);
  // The trays follow once the window's move has been handled, with no mouse event on the drag
  // strip.
  QCoreApplication::processEvents();
  EXPECT_EQ(QPointF(h.left(Side::Right), h.top(Side::Right)), QPointF(8220 + 600, 2100 - 300));
  EXPECT_EQ(QPointF(h.left(Side::Left), h.top(Side::Left)), QPointF(-1205 + 600, 2100 - 300));
  EXPECT_EQ(QPointF(h.left(Side::Bottom), h.top(Side::Bottom)), QPointF(3450 + 600, 8285 - 300));
  EXPECT_EQ(QPointF(h.left(Side::Top), h.top(Side::Top)), QPointF(3450 + 600, -425 - 300));
  // Added only after the toggle, whose own tenth step would otherwise trigger it.
  h.atStep.push_back({10, [&] {
                        h.window->setPositionTwips(L, T);
                        QCoreApplication::processEvents();
                      }});
  // Had the move put the tray back at its dock, the count would be 10 + 87 = 97, as with the drag
  // strip.
  EXPECT_EQ(h.run([&] { h.dock().slideInRight(); }), 87) << "the move restarted the slide in";
  EXPECT_EQ(h.dock().isOpen(Side::Right), TrayDock::kFalse);
  // The others followed the window back.
  EXPECT_EQ(QPointF(h.left(Side::Left), h.top(Side::Left)), QPointF(-1205, 2100));
}
