// The main window's chrome headless, driven through the window system as a
// user's mouse would drive it: every keypad button at its place at 15 and 12
// twips per pixel, the rounded regions of the window, the displays and the
// buttons, the drag strip with every mouse button, and which mouse moves put
// the lit arrows back to rest.

#include "app/fMain.h"
#include "platform/DisplayBox.h"
#include "platform/DragStrip.h"
#include "platform/Label.h"
#include "tests/support/FakeServices.h"
#include "tests/support/QuietVoice.h"

#include <QApplication>
#include <QPushButton>
#include <QTest>
#include <QWindow>

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <numbers>
#include <string>

using namespace orvim;
using namespace orvim::test;

namespace {

// The main window started at a given scale, active, with speech start done.
struct Started {
  ScriptedMessageBox boxes;
  MemorySettingsStore settings;
  std::unique_ptr<fMain> window;

  explicit Started(double twipsPerPixel) {
    window = std::make_unique<fMain>(TwipsScale(twipsPerPixel, twipsPerPixel),
                                     MainServices{boxes, settings, [] {}, quietVoice(), ORVIM_GRAMMAR_DIR});
    window->startUp();
    EXPECT_TRUE(QTest::qWaitFor([this] { return window->voiceStartHasRun(); }, 10000));
    QApplication::setActiveWindow(window.get());
    EXPECT_TRUE(QTest::qWaitForWindowActive(window.get()));
  }
  fMain& w() { return *window; }
  QWindow* handle() { return window->windowHandle(); }
};

std::string text(const QLineEdit* box) { return box->text().toStdString(); }

std::string nameOf(std::string name) {
  for (char& c : name) {
    if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
  }
  return name;
}

}  // namespace

// --- The keypad's layout ---

struct KeyPlace {
  int index;
  const char* caption;
  int left, top;  // twips
};

// By rows: "AC" alone, then "^ % -/+ del", "7 8 9 +", "4 5 6 -", "1 2 3 *",
// ". 0 = /"; every button 1095 x 495 twips.
constexpr KeyPlace kKeyPlaces[] = {
    {15, "AC", 330, 2355},
    {16, "^", 330, 2955},  {17, "%", 1530, 2955}, {18, "-/+", 2730, 2955}, {19, "del", 3930, 2955},
    {7, "7", 330, 3555},   {8, "8", 1530, 3555},  {9, "9", 2730, 3555},    {10, "+", 3930, 3555},
    {4, "4", 330, 4155},   {5, "5", 1530, 4155},  {6, "6", 2730, 4155},    {11, "-", 3930, 4155},
    {1, "1", 330, 4755},   {2, "2", 1530, 4755},  {3, "3", 2730, 4755},    {12, "*", 3930, 4755},
    {20, ".", 330, 5355},  {0, "0", 1530, 5355},  {14, "=", 2730, 5355},   {13, "/", 3930, 5355},
};

struct KeypadScale {
  const char* name;
  double twipsPerPixel;
  int buttonWidth, buttonHeight;  // pixels
};

void PrintTo(const KeypadScale& s, std::ostream* os) { *os << s.name; }

class KeypadLayout : public testing::TestWithParam<KeypadScale> {};

TEST_P(KeypadLayout, EveryButtonStandsAtItsPlaceWithItsCaption) {
  const KeypadScale& s = GetParam();
  Started started(s.twipsPerPixel);
  // Twips to pixels: nearest, ties to even (27.5 gives 28 at 12 twips per
  // pixel, as 127.5 gives 128).
  const auto px = [&](int twips) { return static_cast<int>(std::nearbyint(twips / s.twipsPerPixel)); };
  for (const KeyPlace& key : kKeyPlaces) {
    QPushButton* button = started.w().Command1[static_cast<std::size_t>(key.index)];
    ASSERT_NE(button, nullptr) << key.index;
    EXPECT_EQ(button->geometry(), QRect(px(key.left), px(key.top), s.buttonWidth, s.buttonHeight))
        << "Command1(" << key.index << ") \"" << key.caption << "\"";
    EXPECT_EQ(button->text(), QString::fromUtf8(key.caption)) << "Command1(" << key.index << ")";
  }
}

INSTANTIATE_TEST_SUITE_P(Scales, KeypadLayout,
                         testing::Values(KeypadScale{"FifteenTwipsPerPixel", 15, 73, 33},
                                         KeypadScale{"TwelveTwipsPerPixel", 12, 91, 41}),
                         [](const testing::TestParamInfo<KeypadScale>& row) { return std::string(row.param.name); });

// --- Rounded regions ---

struct ShapedElement {
  const char* name;     // object name; "fMain" is the window itself, "Command1" every keypad button
  double twipsPerPixel;
  int width, height;    // pixels
  int from;             // where the region starts, in x and in y
  int ellipse;          // corner ellipse width and height
};

void PrintTo(const ShapedElement& e, std::ostream* os) { *os << e.name << " at " << e.twipsPerPixel; }

namespace {

// The region covers the rectangle from (from, from) up to the element's size
// and cuts its four corners along the corner ellipse: points 2 pixels inside
// the arc are in, points 2 pixels beyond it (still inside the rectangle) out.
void expectRoundedRectangle(const QRegion& region, const ShapedElement& e, const std::string& what) {
  SCOPED_TRACE(what);
  const QRect rect(e.from, e.from, e.width - e.from, e.height - e.from);
  EXPECT_EQ(region.boundingRect(), rect);
  // The middle of each of the region's outermost rows and columns is in it.
  for (const QPoint& p : {QPoint(e.width / 2, e.from), QPoint(e.width / 2, e.height - 1), QPoint(e.from, e.height / 2),
                          QPoint(e.width - 1, e.height / 2)}) {
    EXPECT_TRUE(region.contains(p)) << "edge point " << p.x() << "," << p.y();
  }
  const double r = e.ellipse / 2.0;
  for (const auto& [sx, sy] : {std::pair{-1, -1}, {1, -1}, {-1, 1}, {1, 1}}) {
    // The corner ellipse's centre, in the continuous coordinates in which the
    // rectangle runs from its left edge to its right edge.
    const double cx = sx < 0 ? rect.left() + r : rect.left() + rect.width() - r;
    const double cy = sy < 0 ? rect.top() + r : rect.top() + rect.height() - r;
    for (double degrees : {40.0, 45.0, 50.0}) {
      const double a = degrees * std::numbers::pi / 180;
      for (const auto& [distance, inside] : {std::pair{r - 2, true}, {r + 2, false}}) {
        const QPoint p(static_cast<int>(std::floor(cx + sx * distance * std::cos(a))),
                       static_cast<int>(std::floor(cy + sy * distance * std::sin(a))));
        ASSERT_TRUE(rect.contains(p)) << p.x() << "," << p.y();
        EXPECT_EQ(region.contains(p), inside) << "corner point " << p.x() << "," << p.y() << " at " << degrees
                                              << " degrees, " << (inside ? "inside" : "beyond") << " the arc";
      }
    }
  }
}

}  // namespace

class Region : public testing::TestWithParam<ShapedElement> {};

TEST_P(Region, IsTheRoundedRectangleOfItsSizeAndCorners) {
  const ShapedElement& e = GetParam();
  Started started(e.twipsPerPixel);
  fMain& w = started.w();
  std::vector<QWidget*> elements;
  if (std::string(e.name) == "fMain") elements.push_back(&w);
  else if (std::string(e.name) == "Command1") elements.assign(w.Command1.begin(), w.Command1.end());
  else elements.push_back(w.findChild<QWidget*>(QLatin1String(e.name)));
  for (QWidget* element : elements) {
    ASSERT_NE(element, nullptr) << e.name;
    const std::string what = element->objectName().toStdString();
    EXPECT_EQ(element->size(), QSize(e.width, e.height)) << what;
    expectRoundedRectangle(element->mask(), e, what);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Table, Region,
    testing::Values(ShapedElement{"fMain", 15, 360, 459, 0, 99}, ShapedElement{"tResult", 15, 329, 45, 0, 30},
                    ShapedElement{"tval(0)", 15, 129, 27, 0, 15}, ShapedElement{"tval(1)", 15, 129, 27, 0, 15},
                    ShapedElement{"toper", 15, 41, 27, 0, 15}, ShapedElement{"Command1", 15, 73, 33, 1, 25},
                    ShapedElement{"fMain", 12, 450, 574, 0, 99}, ShapedElement{"tResult", 12, 411, 56, 0, 30},
                    ShapedElement{"tval(0)", 12, 161, 34, 0, 15}, ShapedElement{"toper", 12, 51, 34, 0, 15},
                    ShapedElement{"Command1", 12, 91, 41, 1, 25}),
    [](const testing::TestParamInfo<ShapedElement>& row) {
      return nameOf(row.param.name) + (row.param.twipsPerPixel == 15 ? "_At15" : "_At12");
    });

// A button's region starts one pixel in: a click on the button's pixel row
// or column 1 presses it, one on its row or column 0 reaches the window.
TEST(ButtonRegion, IsPressedFromItsSecondPixelRowAndColumnOn) {
  struct Click {
    QPoint at;  // relative to the button
    bool presses;
  };
  Started started(15);
  fMain& w = started.w();
  QPushButton* eight = w.Command1[8];
  std::string expected = "0";
  for (const Click& c : {Click{{36, 0}, false}, Click{{36, 1}, true}, Click{{0, 16}, false}, Click{{1, 16}, true},
                         Click{{72, 16}, true}, Click{{36, 32}, true}}) {
    QTest::mouseClick(started.handle(), Qt::LeftButton, {}, eight->geometry().topLeft() + c.at);
    if (c.presses) expected = expected == "0" ? "8" : expected + "8";
    EXPECT_EQ(text(w.tResult), expected) << "click at " << c.at.x() << "," << c.at.y() << " of \"8\"";
  }
}

// --- The drag strip ---

class DragStripButton : public testing::TestWithParam<Qt::MouseButton> {};

TEST_P(DragStripButton, MovesTheWindowAndAPressOffTheStripDoesNot) {
  Started started(15);
  fMain& w = started.w();
  const Qt::MouseButton button = GetParam();
  // Presses at a point of the window, then moves the mouse by 60,30 in six
  // steps, each given where the window stands then, and releases.
  const auto drag = [&](QPoint at) {
    const QPoint pressedAt = w.pos() + at;  // on the screen
    QTest::mousePress(started.handle(), button, {}, at);
    for (int step = 1; step <= 6; ++step) QTest::mouseMove(started.handle(), pressedAt + step * QPoint(10, 5) - w.pos());
    QTest::mouseRelease(started.handle(), button, {}, pressedAt + QPoint(60, 30) - w.pos());
  };
  const QPoint start = w.pos();
  drag(w.Image2->geometry().center());
  EXPECT_EQ(w.pos(), start + QPoint(60, 30));
  const QPoint surface(10, 250);
  ASSERT_EQ(w.childAt(surface), nullptr);
  drag(surface);
  EXPECT_EQ(w.pos(), start + QPoint(60, 30)) << "a press on the window's surface moved it";
}

INSTANTIATE_TEST_SUITE_P(Buttons, DragStripButton, testing::Values(Qt::LeftButton, Qt::MiddleButton, Qt::RightButton),
                         [](const testing::TestParamInfo<Qt::MouseButton>& row) {
                           switch (row.param) {
                             case Qt::LeftButton: return std::string("Left");
                             case Qt::MiddleButton: return std::string("Middle");
                             default: return std::string("Right");
                           }
                         });

// --- What a mouse move does to the lit arrows ---

struct MoveCase {
  const char* name;
  QPoint (*at)(fMain&);   // where the mouse goes, in the window
  Qt::MouseButton held;   // pressed there and held while the mouse moves on
  bool staysLit;
  QPoint (*heldTo)(fMain&) = nullptr;  // where the mouse moves with the button held; a few pixels on if none
};

void PrintTo(const MoveCase& c, std::ostream* os) { *os << c.name; }

class MouseMove : public testing::TestWithParam<MoveCase> {};

// The mouse lights the right tray's Out arrow, then moves over another part
// of the window: over a control the light stays on, over the window's own
// surface every arrow rests.
TEST_P(MouseMove, OverAControlLeavesTheArrowLitAndOverTheSurfaceRestsIt) {
  const MoveCase& c = GetParam();
  Started started(15);
  fMain& w = started.w();
  const auto lit = [&] { return w.arrows[Arrow::Out][1]->isVisible() && !w.arrows[Arrow::Out][0]->isVisible(); };
  const auto resting = [&] { return w.arrows[Arrow::Out][0]->isVisible() && !w.arrows[Arrow::Out][1]->isVisible(); };
  QTest::mouseMove(started.handle(), w.arrows[Arrow::Out][0]->geometry().center());
  ASSERT_TRUE(lit());
  const QPoint at = c.at(w);
  // Over a control, or over no control at all.
  ASSERT_EQ(w.childAt(at) != nullptr, c.staysLit);
  QTest::mouseMove(started.handle(), at);
  const QPoint to = c.heldTo != nullptr ? c.heldTo(w) : at + QPoint(2, 1);
  if (c.held != Qt::NoButton) {
    QTest::mousePress(started.handle(), c.held, {}, at);
    QTest::mouseMove(started.handle(), to);
    QTest::mouseMove(started.handle(), to + QPoint(1, 1));
  }
  const bool litAfter = lit();
  const bool restingAfter = resting();
  if (c.held != Qt::NoButton) QTest::mouseRelease(started.handle(), c.held, {}, to + QPoint(1, 1));
  EXPECT_EQ(litAfter, c.staysLit);
  EXPECT_EQ(restingAfter, !c.staysLit);
  // The other arrow of the side rests throughout.
  EXPECT_TRUE(w.arrows[Arrow::In][0]->isVisible());
  EXPECT_FALSE(w.arrows[Arrow::In][1]->isVisible());
}

namespace {
QPoint centreOf(const QWidget* control) { return control->geometry().center(); }
}  // namespace

INSTANTIATE_TEST_SUITE_P(
    Table, MouseMove,
    testing::Values(
        MoveCase{"KeypadButton", [](fMain& w) { return centreOf(w.Command1[8]); }, Qt::NoButton, true},
        MoveCase{"KeypadButtonLeftHeld", [](fMain& w) { return centreOf(w.Command1[8]); }, Qt::LeftButton, true},
        MoveCase{"KeypadButtonMiddleHeld", [](fMain& w) { return centreOf(w.Command1[8]); }, Qt::MiddleButton, true},
        MoveCase{"KeypadButtonRightHeld", [](fMain& w) { return centreOf(w.Command1[8]); }, Qt::RightButton, true},
        MoveCase{"KeypadButtonLeftHeldOntoTheNextButton", [](fMain& w) { return centreOf(w.Command1[8]); },
                 Qt::LeftButton, true, [](fMain& w) { return centreOf(w.Command1[9]); }},
        MoveCase{"KeypadButtonFirstRow", [](fMain& w) { return w.Command1[8]->geometry().topLeft() + QPoint(36, 1); },
                 Qt::NoButton, true},
        // The cut-away corner of a button is not the button's: the window's
        // surface shows there.
        MoveCase{"KeypadButtonCutCorner", [](fMain& w) { return w.Command1[8]->geometry().topLeft(); }, Qt::NoButton,
                 false},
        MoveCase{"ResultDisplay", [](fMain& w) { return centreOf(w.tResult); }, Qt::NoButton, true},
        MoveCase{"ResultDisplayLeftHeld", [](fMain& w) { return centreOf(w.tResult); }, Qt::LeftButton, true},
        MoveCase{"OperandBoxMiddleHeld", [](fMain& w) { return centreOf(w.tval[0]); }, Qt::MiddleButton, true},
        MoveCase{"OperatorBox", [](fMain& w) { return centreOf(w.toper); }, Qt::NoButton, true},
        MoveCase{"DateLine", [](fMain& w) { return centreOf(w.Label1); }, Qt::NoButton, true},
        MoveCase{"WindowSurface", [](fMain&) { return QPoint(10, 250); }, Qt::NoButton, false},
        MoveCase{"WindowSurfaceBetweenButtons", [](fMain& w) { return w.Command1[8]->geometry().topLeft() - QPoint(3, 0); },
                 Qt::NoButton, false}),
    [](const testing::TestParamInfo<MoveCase>& row) { return std::string(row.param.name); });
