// One skin tray headless: its layout per side, Load, the slider's Scroll, the
// commit of a typed number on Enter and on leaving the box, and the heading's
// turned-round colour.

#include "trays/SkinTray.h"
#include "core/ImageSurface.h"
#include "platform/Desktop.h"
#include "platform/Label.h"
#include "tests/support/FakeServices.h"

#include <QApplication>
#include <QFontMetrics>
#include <QLineEdit>
#include <QSlider>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

using namespace orvim;
using Side = SkinTray::Side;

namespace {

// Holds what a tray needs to run without a main window. A gradient is built on boxes, so boxes
// comes before it, and the tray comes after the palette and gradient it works with so that it is
// destroyed first. The repaint callback captures this, so a harness has to stay at its address
// while its tray lives.
struct TrayHarness {
  test::ScriptedMessageBox boxes;
  SkinPalette palette;
  clsGradient gradient{boxes};
  int mainRepaints = 0;
  std::unique_ptr<SkinTray> tray;

  // Kept so that make() can build a further tray at the same scale. The default of 15 twips a
  // pixel is 96 dpi, since an inch has 1440 twips, and it is the scale that px() assumes.
  TwipsScale scale;

  explicit TrayHarness(Side side = Side::Left, TwipsScale trayScale = TwipsScale(15, 15)) : scale(trayScale) {
    // Has to come before make(), because a tray fills its boxes and sliders from the palette while
    // it is being built. The cases below rely on these defaults: 150, 5, 50 and 200 in each
    // component of stops 0, 1, 2 and 3.
    palette.setDefaults();
    make(side);
  }
  // Replaces the tray with a new one over the same palette, which is how a test loads components
  // it has just changed. Pointers and references into the earlier tray are dead afterwards;
  // mainRepaints is not reset.
  SkinTray& make(Side side) {
    tray = std::make_unique<SkinTray>(side, scale, palette, gradient, [this] { ++mainRepaints; });
    return *tray;
  }
  std::string box(int row) const { return tray->text(row)->text().toStdString(); }
  int position(int row) const { return tray->slider(row)->value(); }
  // Sets the text directly, with no key events and no focus, so nothing is committed. The caller
  // must follow it with Enter or a slider move for the number to reach the palette.
  void type(int row, const char* text) const { tray->text(row)->setText(QString::fromUtf8(text)); }
};

// Twips to pixels at 15 to the pixel, rounding halves to even in the default rounding mode. The
// layout numbers used here all divide exactly, for example 4305 / 15 = 287.
int px(double twips) { return static_cast<int>(std::nearbyint(twips / 15.0)); }

// The expected form of one tray. The measures are in twips and stop is the index of the tray's
// colour in the palette arrays.
struct Layout {
  Side side;
  const char* name;
  int stop;
  const char* heading;
  int width, height, captionLeft, sliderLeft, textLeft;
};

// GoogleTest finds this by argument lookup and prints the name in failures; without it the
// parameter would be shown as raw bytes.
void PrintTo(const Layout& l, std::ostream* os) { *os << l.name; }

const std::array<Layout, 4> kTrayLayouts{{
    {Side::Right, "fRightTray", 0, "Adjust Leftmost Skin:", 4440, 1920, 240, 600, 3840},
    {Side::Left, "fLeftTray", 1, "Adjust Middle Left Skin:", 4305, 1920, 120, 480, 3600},
    {Side::Bottom, "fBottomTray", 2, "Adjust Middle Right Skin:", 4440, 1920, 240, 600, 3840},
    {Side::Top, "fTopTray", 3, "Adjust Rightmost Skin:", 4440, 2025, 240, 600, 3840},
}};

class TrayLayout : public testing::TestWithParam<Layout> {};

}  // namespace

TEST_P(TrayLayout, HasTheStopHeadingSizeAndColumnsOfItsSide) {
  const Layout& l = GetParam();
  TrayHarness h(l.side);
  SkinTray& t = *h.tray;
  EXPECT_EQ(t.objectName().toStdString(), l.name);
  EXPECT_EQ(t.stop(), l.stop);
  EXPECT_TRUE(t.windowFlags() & Qt::FramelessWindowHint);
  // Qt::Tool is made of several bits, some shared with other window types, so the whole type field
  // is compared instead of testing for a bit.
  EXPECT_EQ((t.windowFlags() & Qt::WindowType_Mask), Qt::Tool);
  EXPECT_EQ(t.width(), px(l.width));
  EXPECT_EQ(t.height(), px(l.height));
  EXPECT_EQ(t.labelAdjust()->text().toStdString(), l.heading);
  // Compared with what makeFont itself gives, so the check does not depend on which family name
  // that function ends up with.
  EXPECT_EQ(t.labelAdjust()->font().family(), makeFont(QStringLiteral("Arial"), 12, true).family());
  EXPECT_EQ(t.labelAdjust()->font().pointSizeF(), 12.0);
  EXPECT_TRUE(t.labelAdjust()->font().bold());
  EXPECT_EQ(t.labelAdjust()->pos(), QPoint(px(l.captionLeft), px(120)));
  const std::array<const char*, 3> captions{"1st:", "2nd:", "3rd:"};
  // Row tops in twips: 32, 64 and 96 pixels. With rows 375 twips or 25 pixels high, 7 pixels stay
  // free between them.
  const std::array<int, 3> tops{480, 960, 1440};
  for (int row = 0; row < 3; ++row) {
    EXPECT_EQ(t.caption(row)->text().toStdString(), captions[static_cast<std::size_t>(row)]);
    EXPECT_EQ(t.caption(row)->x(), px(l.captionLeft));
    const QSlider* s = t.slider(row);
    EXPECT_EQ(s->geometry(), QRect(px(l.sliderLeft), px(tops[static_cast<std::size_t>(row)]), px(3015), px(375)));
    EXPECT_EQ(s->minimum(), 0);
    EXPECT_EQ(s->maximum(), 255);
    EXPECT_EQ(s->singleStep(), 1);
    EXPECT_EQ(s->pageStep(), 5);
    EXPECT_EQ(t.text(row)->geometry(), QRect(px(l.textLeft), px(tops[static_cast<std::size_t>(row)]), px(495), px(375)));
    // 32767 is the length limit a QLineEdit has when none is set.
    EXPECT_EQ(t.text(row)->maxLength(), 32767) << "no length limit beyond the control's own";
  }
}

// The names become part of the test names, so each must be unique and hold only letters, digits
// and underscores.
INSTANTIATE_TEST_SUITE_P(
    Sides, TrayLayout,
    testing::ValuesIn(kTrayLayouts),
    [](const testing::TestParamInfo<Layout>& param) { return std::string(param.param.name); });

// Every row's caption, slider and box stand apart, with a gap between them, on
// the screen's own scale: 96 dpi here, 120 dpi in the dpi120 runs.
class TrayRows : public testing::TestWithParam<Layout> {};

TEST_P(TrayRows, CaptionsSlidersAndBoxesDoNotOverlapAtTheScreensScale) {
  const Layout& l = GetParam();
  const TwipsScale scale = TwipsScale::fromScreen();
  TrayHarness h(l.side, scale);
  SkinTray& t = *h.tray;
  // Taken through the same scale as the tray, so the required gap follows the screen's resolution.
  const int gap = scale.toPixelsX(30);  // 2 pixels at 96 and at 120 dpi
  const QRect tray = t.rect();
  const QRect heading = t.labelAdjust()->geometry();
  EXPECT_TRUE(tray.contains(heading)) << "heading";
  const std::array<const char*, 3> captions{"1st:", "2nd:", "3rd:"};
  for (int row = 0; row < 3; ++row) {
    SCOPED_TRACE("row " + std::to_string(row));
    const Label* caption = t.caption(row);
    const QRect c = caption->geometry();
    const QRect s = t.slider(row)->geometry();
    const QRect b = t.text(row)->geometry();
    EXPECT_EQ(caption->text().toStdString(), captions[static_cast<std::size_t>(row)]);
    // The caption shows its whole text, in a readable size.
    EXPECT_GE(c.width(), caption->sizeHint().width());
    // Measures the text with the label's own font as well, so the check does not rest on the size
    // hint alone.
    EXPECT_GE(c.width(), QFontMetrics(caption->font(), caption).horizontalAdvance(caption->text()));
    EXPECT_GE(caption->font().pointSizeF(), 6.0);
    EXPECT_EQ(caption->font(), t.caption(0)->font()) << "one font for the three captions";
    EXPECT_EQ(c.left(), scale.toPixelsX(l.captionLeft));
    // QRect::right() is the last column inside, so one is added to get the first free one. On the
    // left tray at 96 dpi the slider covers columns 32 to 232 and the box starts at 240, which
    // leaves 240 - 233 = 7.
    EXPECT_GE(s.left() - (c.right() + 1), gap) << "caption " << c.right() << ", slider from " << s.left();
    EXPECT_GE(b.left() - (s.right() + 1), gap) << "slider to " << s.right() << ", box from " << b.left();
    // The caption stands within its row's height.
    EXPECT_GE(c.top(), s.top());
    EXPECT_LE(c.bottom(), s.bottom());
    for (const QRect& r : {c, s, b}) {
      EXPECT_TRUE(tray.contains(r)) << r.x() << "," << r.y() << " " << r.width() << "x" << r.height();
      EXPECT_FALSE(r.intersects(heading)) << "heading ends at " << heading.bottom() << ", row begins at " << r.top();
    }
    // bottom() is the last pixel row inside the slider above, so strictly greater means that the
    // two share no pixel row.
    if (row > 0) {
      EXPECT_GT(s.top(), t.slider(row - 1)->geometry().bottom());
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    Sides, TrayRows,
    testing::ValuesIn(kTrayLayouts),
    [](const testing::TestParamInfo<Layout>& param) { return std::string(param.param.name); });

TEST(SkinTray, FocusOrderRunsRowByRowEachSliderThenItsBox) {
  TrayHarness h;
  SkinTray& t = *h.tray;
  const std::array<QWidget*, 6> order{t.slider(0), t.text(0), t.slider(1), t.text(1), t.slider(2), t.text(2)};
  // The next control that Tab reaches, skipping those that take no focus.
  const auto nextTabStop = [](QWidget* from) {
    // The focus chain is a ring that also holds the labels, so the walk tests each widget's policy
    // and ends at the latest when it is back at its start.
    QWidget* w = from->nextInFocusChain();
    while (w != from && !(w->focusPolicy() & Qt::TabFocus)) w = w->nextInFocusChain();
    return w;
  };
  // Checks the five steps between neighbours; where Tab goes from the last box is left open.
  for (std::size_t i = 0; i + 1 < order.size(); ++i) {
    EXPECT_EQ(nextTabStop(order[i]), order[i + 1]) << "after " << order[i]->objectName().toStdString() << " comes "
                                                    << nextTabStop(order[i])->objectName().toStdString();
  }
  EXPECT_EQ(t.caption(0)->focusPolicy(), Qt::NoFocus);
}

TEST(SkinTray, LoadFillsBoxesAndSlidersAndPaintsWithoutRunningScroll) {
  TrayHarness h(Side::Right);
  for (int row = 0; row < 3; ++row) {
    // 150 is stop 0's default in all three components, which is 0x96 in each byte of the pixel
    // compared below.
    EXPECT_EQ(h.box(row), "150");
    EXPECT_EQ(h.position(row), 150);
  }
  EXPECT_EQ(h.mainRepaints, 0) << "program-set positions must not run Scroll";
  // The tray shows the whole skin: stop 0's grey on its left edge.
  EXPECT_EQ(h.tray->retainedImage().pixel(0, 10) & 0xFFFFFFu, 0x969696u);
  // The heading keeps the default text colour until the first edit.
  EXPECT_EQ(h.tray->labelAdjust()->textColor(), QLabel().palette().color(QPalette::WindowText));
}

namespace {

// The band edges a tray's skin ends up with, in pixels at 15 twips a pixel.
struct BandCase {
  const char* name;
  Side side;
  std::int16_t mid1, mid2, mid3;
};

void PrintTo(const BandCase& c, std::ostream* os) { *os << c.name; }

class TrayBands : public testing::TestWithParam<BandCase> {};

}  // namespace

TEST_P(TrayBands, SkinIsPaintedWithTheBandsOfTheTraysOwnWidth) {
  const BandCase& c = GetParam();
  TrayHarness h(c.side);
  const RasterImage& painted = h.tray->retainedImage();
  // The same skin drawn straight in pixels with the expected edges.
  ImageSurface expected(painted.width(), painted.height());
  // The expected edges are pixel numbers, so the surface must count in pixels before the skin is
  // drawn.
  expected.setScaleMode(kScalePixels);
  clsGradient reference(h.boxes);
  // The call gets copies, so it cannot alter the numbers of the shared, constant test case.
  std::int16_t mid1 = c.mid1, mid2 = c.mid2, mid3 = c.mid3;
  reference.MetalCylander(h.palette.stopColor(0), h.palette.stopColor(1), h.palette.stopColor(2),
                          h.palette.stopColor(3), mid1, mid2, mid3, &expected);
  // Looks column by column for the leftmost difference, since a misplaced band edge shows up as a
  // column. It stays -1 when the images agree, and the outer condition ends the search after the
  // first hit.
  int firstOff = -1;
  for (int x = 0; x < painted.width() && firstOff < 0; ++x) {
    for (int y = 0; y < painted.height(); ++y) {
      if (painted.pixel(x, y) != expected.image().pixel(x, y)) {
        firstOff = x;
        break;
      }
    }
  }
  EXPECT_EQ(firstOff, -1) << "the skin differs from column " << firstOff;
}

// The edges are half the width, that half plus a third, and the full width, worked out in twips
// and then rounded to pixels. For 4440 that is 2220, 2220 + 1480 = 3700 and 4440. For 4305 the
// half is 2152, and 2152 / 15 = 143.47 gives 143, 3587 / 15 = 239.13 gives 239.
INSTANTIATE_TEST_SUITE_P(
    Sides, TrayBands,
    testing::Values(
        // 296 x 128 pixels: 2220, 3700 and 4440 twips; 3700 / 15 = 246.67
        // rounds to 247.
        BandCase{"fRightTray", Side::Right, 148, 247, 296},
        // 4305 wide: 2152, 1435 + 2152 = 3587 and 4305 twips.
        BandCase{"fLeftTray", Side::Left, 143, 239, 287},
        BandCase{"fBottomTray", Side::Bottom, 148, 247, 296},
        // Taller (2025 twips), as wide as the right tray.
        BandCase{"fTopTray", Side::Top, 148, 247, 296}),
    [](const testing::TestParamInfo<BandCase>& param) { return std::string(param.param.name); });

TEST(SkinTray, LoadShowsAStoredComponentOutsideTheRangeInItsBoxAndKeepsItInThePalette) {
  TrayHarness h;
  // The left tray edits stop 1, so index 1 is changed here, and before make(), because the tray
  // reads the palette when built. A QSlider holds its value within its range, so 300 shows as 255
  // and -4 as 0, while the boxes show the stored numbers. Loading writes nothing back, so the
  // palette keeps them too.
  h.palette.SkinGreen[1] = 300;
  h.palette.SkinBlue[1] = -4;
  h.make(Side::Left);
  EXPECT_EQ(h.box(1), "300");
  EXPECT_EQ(h.position(1), 255);
  EXPECT_EQ(h.box(2), "-4");
  EXPECT_EQ(h.position(2), 0);
  EXPECT_EQ(h.palette.SkinGreen[1], 300);
  EXPECT_EQ(h.palette.SkinBlue[1], -4);
}

TEST(SkinTray, UserMovingASliderWritesItsBoxReadsAllThreeBoxesAndRepaintsBoth) {
  TrayHarness h(Side::Left);
  // An uncommitted number in row 0's box is what Scroll reads, not slider(0).
  h.type(0, "77");
  // The tray is 287 pixels wide, so this is column 143, the first band edge, where stop 1's colour
  // lies.
  const std::uint32_t before = h.tray->retainedImage().pixel(h.tray->width() / 2, 10);
  // PageUp adds the page step of 5 to the default 5, giving 10. Row 0's box is read in the same
  // Scroll, so its 77 reaches the palette without an Enter of its own.
  QTest::keyClick(h.tray->slider(1), Qt::Key_PageUp);  // the user: one large change
  EXPECT_EQ(h.position(1), 10);
  EXPECT_EQ(h.box(1), "10");
  EXPECT_EQ(h.palette.SkinGreen[1], 10);
  EXPECT_EQ(h.palette.SkinRed[1], 77);
  EXPECT_EQ(h.palette.SkinBlue[1], 5);
  EXPECT_EQ(h.mainRepaints, 1);
  EXPECT_NE(h.tray->retainedImage().pixel(h.tray->width() / 2, 10), before) << "stop 1 sits at half the width";
}

TEST(SkinTray, HeadingTakesTheStopColourTurnedRound) {
  TrayHarness h(Side::Right);
  h.type(1, "5");
  QTest::keyClick(h.tray->text(1), Qt::Key_Return);
  h.type(2, "50");
  QTest::keyClick(h.tray->text(2), Qt::Key_Enter);  // keypad Enter is Enter too
  // Asserted first because the heading's colour is derived from these three. They differ from each
  // other, so a wrong order would show: red takes the blue 50, green takes the red 150 and blue
  // takes the green 5.
  ASSERT_EQ(h.palette.SkinRed[0], 150);
  ASSERT_EQ(h.palette.SkinGreen[0], 5);
  ASSERT_EQ(h.palette.SkinBlue[0], 50);
  EXPECT_EQ(h.tray->labelAdjust()->textColor(), QColor(50, 150, 5));
}

TEST(SkinTray, AScrollWithAnotherBoxHoldingANumberBeyond16BitsRefusesThatBox) {
  // The mouse wheel moves a slider without taking the focus from a box that
  // was being typed into.
  TrayHarness h(Side::Bottom);
  h.type(1, "99999");
  // The right arrow adds the single step, 50 to 51. The move still goes through and repaints once;
  // just row 1 falls back to its stored 50.
  QTest::keyClick(h.tray->slider(0), Qt::Key_Right);
  EXPECT_EQ(h.box(1), "50");
  EXPECT_EQ(h.palette.SkinRed[2], 51);
  EXPECT_EQ(h.palette.SkinGreen[2], 50);
  EXPECT_EQ(h.mainRepaints, 1);
}

namespace {

// One typed text and its outcome. value is read for accepted cases alone, so the refused ones
// carry a 0 without meaning.
struct CommitCase {
  const char* name;
  const char* typed;
  bool accepted;
  int value;  // the component afterwards when accepted
};

void PrintTo(const CommitCase& c, std::ostream* os) { *os << '"' << c.typed << '"'; }

class Commit : public testing::TestWithParam<CommitCase> {};

}  // namespace

TEST_P(Commit, OnEnterAcceptsZeroTo255AfterRoundingAndRestoresTheBoxOtherwise) {
  const CommitCase& c = GetParam();
  TrayHarness h(Side::Top);  // stop 3: 200, 200, 200
  h.type(1, c.typed);
  QTest::keyClick(h.tray->text(1), Qt::Key_Return);
  if (c.accepted) {
    EXPECT_EQ(h.position(1), c.value);
    EXPECT_EQ(h.box(1), std::to_string(c.value));
    EXPECT_EQ(h.palette.SkinGreen[3], c.value);
    // A commit repaints once even when the number is the one already stored, as the case that
    // types 200 over 200 shows.
    EXPECT_EQ(h.mainRepaints, 1);
  } else {
    EXPECT_EQ(h.position(1), 200);
    EXPECT_EQ(h.box(1), "200");
    EXPECT_EQ(h.palette.SkinGreen[3], 200);
    EXPECT_EQ(h.mainRepaints, 0) << "a refusal repaints nothing";
  }
  EXPECT_EQ(h.palette.SkinRed[3], 200);
  EXPECT_EQ(h.palette.SkinBlue[3], 200);
  EXPECT_TRUE(h.boxes.shown.empty()) << "refusals are silent";
}

INSTANTIATE_TEST_SUITE_P(
    Typed, Commit,
    testing::Values(CommitCase{"above_255_refused", "256", false, 0}, CommitCase{"top_of_range", "255", true, 255},
                    CommitCase{"negative_refused", "-1", false, 0}, CommitCase{"empty_is_0", "", true, 0},
                    CommitCase{"letters_are_0", "abc", true, 0}, CommitCase{"leading_digits", "12abc", true, 12},
                    CommitCase{"half_to_even_up", "127.5", true, 128}, CommitCase{"half_to_even_down", "128.5", true, 128},
                    CommitCase{"half_below_top", "254.5", true, 254}, CommitCase{"half_to_256_refused", "255.5", false, 0},
                    CommitCase{"beyond_32_bits_refused", "3000000000", false, 0},
                    CommitCase{"unchanged_value_repaints", "200", true, 200}),
    [](const testing::TestParamInfo<CommitCase>& param) { return std::string(param.param.name); });

TEST(SkinTray, LeavingTheBoxCommitsAsEnterDoesAndOtherKeysJustEdit) {
  TrayHarness h(Side::Right);
  h.tray->show();
  h.tray->activateWindow();
  // Qt sends focus events just within an active window, so the commit on leaving could not be
  // observed without this wait.
  ASSERT_TRUE(QTest::qWaitForWindowActive(h.tray.get()));
  h.tray->text(2)->setFocus();
  // Selecting first makes the typed keys replace the loaded 150 instead of being added to it.
  h.tray->text(2)->selectAll();
  QTest::keyClicks(h.tray->text(2), "7.5");
  EXPECT_EQ(h.box(2), "7.5");
  EXPECT_EQ(h.mainRepaints, 0);
  h.tray->slider(0)->setFocus();  // focus to another control of the tray
  // 7.5 lies halfway between 7 and 8 and goes to the even 8. The box is rewritten with the rounded
  // number.
  EXPECT_EQ(h.box(2), "8");
  EXPECT_EQ(h.palette.SkinBlue[0], 8);
  EXPECT_EQ(h.mainRepaints, 1);

  h.tray->text(0)->setFocus();
  h.tray->text(0)->selectAll();
  QTest::keyClicks(h.tray->text(0), "300");
  // Return commits with Shift held too: 300 is out of range, so the box goes back to the stored
  // 150.
  QTest::keyClick(h.tray->text(0), Qt::Key_Return, Qt::ShiftModifier);
  EXPECT_EQ(h.box(0), "150");
  EXPECT_TRUE(h.tray->text(0)->hasFocus()) << "Enter does not move the focus";
}

namespace {

// A real change of focus away from a box being typed into.
struct FocusMove {
  const char* name;
  // Moves the focus from text(0) and returns the control that should have it.
  QWidget* (*leave)(SkinTray& tray);
};

void PrintTo(const FocusMove& m, std::ostream* os) { *os << m.name; }

class FocusLeaves : public testing::TestWithParam<FocusMove> {};

}  // namespace

TEST_P(FocusLeaves, ABoxCommitsWhenTheUserMovesTheFocusAway) {
  TrayHarness h(Side::Right);
  h.tray->show();
  h.tray->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(h.tray.get()));
  h.tray->text(0)->setFocus();
  h.tray->text(0)->selectAll();
  QTest::keyClicks(h.tray->text(0), "12abc");
  // Typing alone must not have committed; otherwise the single repaint counted below could not be
  // put down to the focus move.
  ASSERT_EQ(h.mainRepaints, 0);
  QWidget* next = GetParam().leave(*h.tray);
  // Confirms that the focus really arrived, so that the commit is tested with a true focus change.
  EXPECT_EQ(QApplication::focusWidget(), next);
  EXPECT_EQ(h.box(0), "12");
  EXPECT_EQ(h.position(0), 12);
  EXPECT_EQ(h.palette.SkinRed[0], 12);
  // Exactly one, so leaving the box does not commit twice.
  EXPECT_EQ(h.mainRepaints, 1);
}

// leave is a plain function pointer, so these lambdas can capture nothing and get the tray as
// their argument.
INSTANTIATE_TEST_SUITE_P(
    Moves, FocusLeaves,
    testing::Values(FocusMove{"tab_to_the_next_control",
                              [](SkinTray& tray) -> QWidget* {
                                // Tab from row 0's box goes to row 1's slider, as in the focus
                                // order tested above.
                                QTest::keyClick(tray.text(0), Qt::Key_Tab);
                                return tray.slider(1);
                              }},
                    FocusMove{"click_into_another_box",
                              [](SkinTray& tray) -> QWidget* {
                                QTest::mouseClick(tray.text(2), Qt::LeftButton);
                                return tray.text(2);
                              }}),
    [](const testing::TestParamInfo<FocusMove>& param) { return std::string(param.param.name); });

TEST(SkinTray, ValidComponentIsTrueExactlyFrom0To255) {
  // True is -1 here, not 1, so callers should compare the result with 0.
  EXPECT_EQ(SkinTray::isValidComponent(0), -1);
  EXPECT_EQ(SkinTray::isValidComponent(255), -1);
  EXPECT_EQ(SkinTray::isValidComponent(-1), 0);
  EXPECT_EQ(SkinTray::isValidComponent(256), 0);
}
