// The tray dock on a plain main window, headless: where each tray docks when
// the main window moves during a slide, the dock fields, a slide out of an
// open tray and in of a closed one, a tray made once and kept, positions
// beyond 16 bits and a step of zero. The main window's own wiring of the dock
// (arrows, drag strip, paint) is tested with the main window.

#include "platform/Form.h"
#include "tests/support/FakeServices.h"
#include "tests/support/OffscreenDpi.h"
#include "trays/TrayDock.h"

#include <QApplication>
#include <QLineEdit>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

using namespace orvim;
using Side = SkinTray::Side;

// Positions in failure messages as (left, top) in twips.
static void PrintTo(const QPointF& p, std::ostream* os) { *os << '(' << p.x() << ", " << p.y() << ')'; }

namespace {

constexpr float L = 3000;
constexpr float T = 1500;

// The dock around a bare window of the main window's size (5400 x 6885 twips),
// with the default skin and the main window's slide step of 60.
struct Harness {
  test::ScriptedMessageBox boxes;
  SkinPalette palette;
  clsGradient gradient{boxes};
  std::int16_t SlideStep = 60;
  std::unique_ptr<Form> window;
  std::unique_ptr<TrayDock> trayDock;
  int steps = 0;
  // Runs at the given step of whatever slide is going on (1 = the first).
  std::vector<std::pair<int, std::function<void()>>> atStep;

  Harness() {
    palette.setDefaults();
    window = std::make_unique<Form>(TwipsScale(15, 15), Form::Kind::Main, QStringLiteral("Main"));
    window->setSizeTwips(5400, 6885);
    window->show();
    window->setPositionTwips(L, T);
    trayDock = std::make_unique<TrayDock>(*window, palette, gradient, SlideStep, [] {});
    trayDock->resetFlags();
    dock().setStepInterval(std::chrono::milliseconds(0));
    dock().setStepHook([this] {
      ++steps;
      for (auto& [when, what] : atStep) {
        if (when == steps) what();
      }
    });
  }
  TrayDock& dock() { return *trayDock; }
  SkinTray& tray(Side side) { return *dock().tray(side); }
  float left(Side side) { return tray(side).leftTwips(); }
  float top(Side side) { return tray(side).topTwips(); }
  int run(const std::function<void()>& slide) {
    steps = 0;
    slide();
    return steps;
  }
};

// Starts the slide out or in of a side's tray.
void slide(TrayDock& dock, Side side, bool out) {
  switch (side) {
    case Side::Right: out ? dock.slideOutRight() : dock.slideInRight(); break;
    case Side::Left: out ? dock.slideOutLeft() : dock.slideInLeft(); break;
    case Side::Bottom: out ? dock.slideOutBottom() : dock.slideInBottom(); break;
    case Side::Top: out ? dock.slideOutTop() : dock.slideInTop(); break;
  }
}

struct SlideCase {
  const char* name;
  Side side;
  QPointF firstStep;     // where the first step of the slide out puts the tray
  QPointF docked;        // end of the slide out
  int outSteps;
  QPointF closed;        // where the slide in leaves the tray (hidden)
  int inSteps;
};

void PrintTo(const SlideCase& c, std::ostream* os) { *os << c.name; }

class DockSlide : public testing::TestWithParam<SlideCase> {};

}  // namespace

TEST_P(DockSlide, OutFromUnderTheMainWindowToItsDockAndBackIn) {
  const SlideCase& c = GetParam();
  Harness h;
  std::vector<QPointF> positions;
  h.atStep.push_back({1, [&] { positions.emplace_back(h.left(c.side), h.top(c.side)); }});
  const int out = h.run([&] { slide(h.dock(), c.side, true); });
  ASSERT_EQ(positions.size(), 1u);
  EXPECT_EQ(positions[0], c.firstStep);
  EXPECT_EQ(out, c.outSteps);
  EXPECT_EQ(QPointF(h.left(c.side), h.top(c.side)), c.docked);
  EXPECT_TRUE(h.tray(c.side).isVisible());
  EXPECT_EQ(h.dock().isOpen(c.side), TrayDock::kTrue);

  h.atStep.clear();
  const int in = h.run([&] { slide(h.dock(), c.side, false); });
  EXPECT_EQ(in, c.inSteps);
  EXPECT_EQ(QPointF(h.left(c.side), h.top(c.side)), c.closed);
  EXPECT_FALSE(h.tray(c.side).isVisible());
  EXPECT_EQ(h.dock().isOpen(c.side), TrayDock::kFalse);
}

// Main window at (3000, 1500), 5400 x 6885 twips; SlideStep 60.
INSTANTIATE_TEST_SUITE_P(
    Trays, DockSlide,
    testing::Values(
        // 5220 twips: 87 steps, clamped out, exact back in.
        SlideCase{"right", Side::Right, {3060, 2100}, {8220, 2100}, 87, {3000, 2100}, 87},
        // Out to L - 4305 + 100 = -1205 (the last step clamps); in without
        // clamping: 71 steps of 60 overshoot L by 55.
        SlideCase{"left", Side::Left, {2940, 2100}, {-1205, 2100}, 71, {3055, 2100}, 71},
        // From T + H / 2 = 4942.5 down to 8285; in to near16(4942.5) = 4942
        // without clamping: 56 steps end 17 above it.
        SlideCase{"bottom", Side::Bottom, {3450, 5002.5}, {3450, 8285}, 56, {3450, 4925}, 56},
        // From T + 100 up to T - 2025 + 100 = -425 and back, clamped both ways.
        SlideCase{"top", Side::Top, {3450, 1540}, {3450, -425}, 34, {3450, 1600}, 34}),
    [](const testing::TestParamInfo<SlideCase>& param) { return std::string(param.param.name); });

namespace {

// One slide during which the main window moves by (300, 300) at step 10.
struct MovingCase {
  const char* name;
  Side side;
  bool out;         // the slide out, else the slide in (after a still slide out)
  QPointF end;      // where the tray stands when the slide has ended
};

void PrintTo(const MovingCase& c, std::ostream* os) { *os << c.name; }

class MainWindowMoves : public testing::TestWithParam<MovingCase> {};

}  // namespace

TEST_P(MainWindowMoves, DuringASlideTheTrayEndsBesideTheWindowWhereItNowStands) {
  const MovingCase& c = GetParam();
  Harness h;
  const auto slide = [&](bool out) {
    switch (c.side) {
      case Side::Right: out ? h.dock().slideOutRight() : h.dock().slideInRight(); break;
      case Side::Left: out ? h.dock().slideOutLeft() : h.dock().slideInLeft(); break;
      case Side::Bottom: out ? h.dock().slideOutBottom() : h.dock().slideInBottom(); break;
      case Side::Top: out ? h.dock().slideOutTop() : h.dock().slideInTop(); break;
    }
  };
  if (!c.out) h.run([&] { slide(true); });
  h.atStep.push_back({10, [&] { h.window->setPositionTwips(L + 300, T + 300); }});
  h.run([&] { slide(c.out); });
  EXPECT_EQ(QPointF(h.left(c.side), h.top(c.side)), c.end);
  EXPECT_EQ(h.dock().isOpen(c.side), c.out ? TrayDock::kTrue : TrayDock::kFalse);
}

// Main window at (3000, 1500) when the slide begins, at (3300, 1800) from its
// tenth step on. The tray follows the window across its slide at every step,
// and a slide out ends docked by the window where it stands at the end.
INSTANTIATE_TEST_SUITE_P(
    Trays, MainWindowMoves,
    testing::Values(
        // Docked by the moved window: W + L - 180 = 8520, at T + 600 = 2400.
        MovingCase{"right_out", Side::Right, true, {8520, 2400}},
        // Along its slide back to L as it was, 3000 (under the window, and
        // hidden), across it with the window: T + 600.
        MovingCase{"right_in", Side::Right, false, {3000, 2400}},
        // To the main window's current Left - 4205: -905.
        MovingCase{"left_out", Side::Left, true, {-905, 2400}},
        // Until Left >= the current L, 3300: 76 steps of 60 from -1205.
        MovingCase{"left_in", Side::Left, false, {3355, 2400}},
        // H + T - 100 with the window's T now: 8585, at L + 450.
        MovingCase{"bottom_out", Side::Bottom, true, {3750, 8585}},
        // Past near16(H / 2 + T) = 4942 as it was: 56 steps.
        MovingCase{"bottom_in", Side::Bottom, false, {3750, 4925}},
        // T - 2025 + 100 with the window's T now: -125.
        MovingCase{"top_out", Side::Top, true, {3750, -125}},
        // Exactly to T + 100 as it was: 1600.
        MovingCase{"top_in", Side::Top, false, {3750, 1600}}),
    [](const testing::TestParamInfo<MovingCase>& param) { return std::string(param.param.name); });

TEST(TrayDock, DockFieldsHoldTheTargetsOfTheLastSlides) {
  Harness h;
  TrayDock& d = h.dock();
  d.toggleTrays();
  EXPECT_EQ(d.rightTrayTarget, 8220);
  EXPECT_EQ(d.leftTrayOffset, 4205);
  EXPECT_EQ(d.bottomTrayTarget, 8285);
  EXPECT_EQ(d.topTrayTarget, -425);
  d.toggleTrays();
  EXPECT_EQ(d.rightTrayTarget, 3000);
  EXPECT_EQ(d.bottomTrayTarget, 4942);
  EXPECT_EQ(d.topTrayTarget, 1600);
}

TEST(TrayDock, RightTraySlideInOvershootsWhenTheMainWindowMovedUnderIt) {
  Harness h;
  h.dock().slideOutRight();
  h.window->setPositionTwips(L + 30, T);  // moved without a re-dock
  h.dock().slideInRight();
  EXPECT_EQ(h.dock().rightTrayTarget, 3030);
  EXPECT_EQ(h.left(Side::Right), 3000) << "88 steps of 60 from 8220 pass 3030 by 30";
}

TEST(TrayDock, OutOfAnOpenTrayAndInOfAClosedOneDoNothing) {
  Harness h;
  EXPECT_EQ(h.run([&] { h.dock().slideInRight(); }), 0);
  EXPECT_EQ(h.dock().tray(Side::Right), nullptr) << "not created by a slide in";
  h.dock().slideOutTop();
  EXPECT_EQ(h.run([&] { h.dock().slideOutTop(); }), 0);
  EXPECT_EQ(h.top(Side::Top), -425);
}

TEST(TrayDock, TrayIsCreatedOnceAndHiddenNotDestroyedWhenItSlidesIn) {
  Harness h;
  h.dock().slideOutLeft();
  SkinTray* first = h.dock().tray(Side::Left);
  first->text(0)->setText(QStringLiteral("typed"));
  h.dock().slideInLeft();
  h.dock().slideOutLeft();
  EXPECT_EQ(h.dock().tray(Side::Left), first);
  EXPECT_EQ(first->text(0)->text(), QStringLiteral("typed")) << "no second Load";
}

TEST(TrayDock, PositionsBeyond16BitsSaturateTheFieldsAndStillDock) {
  Harness h;
  h.window->setPositionTwips(40000, 30000);
  h.dock().slideOutRight();
  h.dock().slideOutBottom();
  EXPECT_EQ(h.dock().rightTrayTarget, 32767);
  EXPECT_EQ(h.left(Side::Right), 45220);
  EXPECT_EQ(h.dock().bottomTrayTarget, 32767);
  EXPECT_EQ(h.top(Side::Bottom), 36785);
  h.dock().slideInRight();
  EXPECT_EQ(h.left(Side::Right), 40000);
  h.window->setPositionTwips(-40000, -40000);
  h.dock().slideOutTop();
  EXPECT_EQ(h.dock().topTrayTarget, -32768);
  EXPECT_EQ(h.top(Side::Top), -41925);
}

TEST(TrayDock, AStepOfZeroEndsTheSlideInsteadOfRunningForEver) {
  Harness h;
  h.SlideStep = 0;
  EXPECT_LE(h.run([&] { h.dock().slideOutRight(); }), 10);
  EXPECT_EQ(h.dock().rightTrayOpen, -1);
}

TEST(NestedInASlide, LeftTrayFollowsAMainWindowMovingDuringItsSlideTheRightDoesNot) {
  Harness h;
  h.atStep.push_back({10, [&] { h.window->setPositionTwips(L + 300, T); }});
  h.dock().slideOutLeft();
  EXPECT_EQ(h.left(Side::Left), L + 300 - 4205);
  h.window->setPositionTwips(L, T);
  h.dock().slideOutRight();
  EXPECT_EQ(h.left(Side::Right), 8220) << "end fixed when the slide began";
}

int main(int argc, char** argv) {
  orvim::test::useOffscreenPlatform();
  QApplication app(argc, argv);
  testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
