// Contrast where the program chose the colours, measured in grabs of the
// windows as they are drawn over the skin: the focus indicators against the
// same pixels unfocused (at least 3:1), and text over the user's skin against
// what surrounds its strokes (at least 4.5:1), on the default skin and on a
// light and a dark one. The colours and places the layout fixes stay; the
// text keeps its colour and gets an outline.

#include "app/fMain.h"
#include "platform/DisplayBox.h"
#include "platform/FocusRing.h"
#include "platform/Label.h"
#include "platform/Shape.h"
#include "tests/support/FakeServices.h"
#include "tests/support/QuietVoice.h"

#include <QApplication>
#include <QImage>
#include <QPushButton>
#include <QSlider>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <ostream>
#include <optional>
#include <vector>

using namespace orvim;
using namespace orvim::test;

namespace {

struct Harness {
  ScriptedMessageBox boxes;
  MemorySettingsStore settings;
  std::unique_ptr<fMain> window;

  // The skin: every stop the one grey given, or the default stops.
  fMain& start(std::optional<int> grey) {
    window = std::make_unique<fMain>(TwipsScale{15, 15},
                                     MainServices{boxes, settings, [] {}, quietVoice(), ORVIM_GRAMMAR_DIR});
    window->startUp();
    EXPECT_TRUE(QTest::qWaitFor([this] { return window->voiceStartHasRun(); }, 10000));
    QApplication::setActiveWindow(window.get());
    EXPECT_TRUE(QTest::qWaitForWindowActive(window.get()));
    window->trayDock().setStepInterval(std::chrono::milliseconds(0));
    if (grey) {
      SkinPalette& p = window->palette();
      p.SkinRed = p.SkinGreen = p.SkinBlue = {static_cast<std::int16_t>(*grey), static_cast<std::int16_t>(*grey),
                                             static_cast<std::int16_t>(*grey), static_cast<std::int16_t>(*grey)};
      window->changeSkin();
    }
    return *window;
  }
};

// The control as the window shows it, the skin and everything over it.
QImage shot(QWidget* control) {
  QWidget* window = control->window();
  return window->grab(QRect(control->mapTo(window, QPoint(0, 0)), control->size())).toImage();
}

// The contrast a focus indicator reaches: between the focused and the
// unfocused look of the same pixels, the ratio that at least `area` pixels
// reach (a ring one pixel wide just inside the region's edge).
double focusContrast(const QImage& unfocused, const QImage& focused, std::size_t area) {
  std::vector<double> ratios;
  for (int y = 0; y < focused.height(); ++y) {
    for (int x = 0; x < focused.width(); ++x) {
      ratios.push_back(contrastRatio(QColor(unfocused.pixel(x, y)), QColor(focused.pixel(x, y))));
    }
  }
  std::sort(ratios.begin(), ratios.end(), std::greater<>());
  return ratios.size() > area ? ratios[area - 1] : 1.0;
}

// The contrast of text against what surrounds its strokes: for each pixel
// drawn fully in the text colour, the strongest contrast with a pixel within
// two pixels of it (past the blended edge of the stroke: the skin, or the
// outline where there is one); the median of that over the text.
double textContrast(const QImage& image, const QColor& text) {
  const auto isText = [&](int x, int y) {
    const QColor c(image.pixel(x, y));
    return std::abs(c.red() - text.red()) <= 16 && std::abs(c.green() - text.green()) <= 16 &&
           std::abs(c.blue() - text.blue()) <= 16;
  };
  std::vector<double> strokes;
  for (int y = 0; y < image.height(); ++y) {
    for (int x = 0; x < image.width(); ++x) {
      if (!isText(x, y)) continue;
      double best = 1;
      for (int dy = -2; dy <= 2; ++dy) {
        for (int dx = -2; dx <= 2; ++dx) {
          const QPoint p(x + dx, y + dy);
          if (image.rect().contains(p)) best = std::max(best, contrastRatio(text, QColor(image.pixel(p))));
        }
      }
      strokes.push_back(best);
    }
  }
  if (strokes.empty()) return 0;
  std::nth_element(strokes.begin(), strokes.begin() + static_cast<std::ptrdiff_t>(strokes.size() / 2), strokes.end());
  return strokes[strokes.size() / 2];
}

struct Skin {
  const char* name;
  std::optional<int> grey;
};
const Skin kSkins[] = {{"default", std::nullopt}, {"light", 235}, {"dark", 25}};

void PrintTo(const Skin& skin, std::ostream* os) { *os << skin.name; }

struct FocusCase {
  const char* name;
  std::function<QWidget*(fMain&)> control;
  // Where the focus shows, when not on the control itself (the ring around
  // a letter), and whether that is a circle.
  std::function<QWidget*(fMain&)> indicator = {};
};

void PrintTo(const FocusCase& c, std::ostream* os) { *os << c.name; }

// A ring one pixel wide just inside the region: a rectangle's, or the
// circle's drawn in it.
std::size_t ringArea(const QWidget* region, bool circle) {
  const int w = region->width() - 2;
  const int h = region->height() - 2;
  if (circle) return static_cast<std::size_t>(3.14159 * (w + h) / 2.0);
  return static_cast<std::size_t>(2 * (w + h) - 4);
}

}  // namespace

class FocusIndicators : public testing::TestWithParam<std::tuple<Skin, FocusCase>> {};

TEST_P(FocusIndicators, StandOutAtLeastThreeToOne) {
  Harness h;
  fMain& w = h.start(std::get<0>(GetParam()).grey);
  QWidget* control = std::get<1>(GetParam()).control(w);
  ASSERT_NE(control, nullptr);
  QWidget* elsewhere = control == w.Command1[0] ? static_cast<QWidget*>(w.Command1[1]) : w.Command1[0];
  if (control->window() != &w) {
    QApplication::setActiveWindow(control->window());
    ASSERT_TRUE(QTest::qWaitForWindowActive(control->window()));
    elsewhere = static_cast<SkinTray*>(control->window())->text(2);
  }
  const FocusCase& c = std::get<1>(GetParam());
  QWidget* region = c.indicator ? c.indicator(w) : control;
  control->window()->setAttribute(Qt::WA_KeyboardFocusChange);
  elsewhere->setFocus(Qt::TabFocusReason);
  const QImage unfocused = shot(region);
  control->setFocus(Qt::TabFocusReason);
  ASSERT_TRUE(control->hasFocus());
  const double ratio = focusContrast(unfocused, shot(region), ringArea(region, static_cast<bool>(c.indicator)));
  RecordProperty("ratio", std::to_string(ratio));
  EXPECT_GE(ratio, 3.0) << std::get<1>(GetParam()).name << " on the " << std::get<0>(GetParam()).name << " skin";
}

INSTANTIATE_TEST_SUITE_P(
    Controls, FocusIndicators,
    testing::Combine(testing::ValuesIn(kSkins),
                     testing::Values(FocusCase{"T", [](fMain& w) -> QWidget* { return w.labelToggle; },
                                               [](fMain& w) -> QWidget* { return w.Shape2; }},
                                     FocusCase{"S", [](fMain& w) -> QWidget* { return w.labelSave; },
                                               [](fMain& w) -> QWidget* { return w.Shape3; }},
                                     FocusCase{"X", [](fMain& w) -> QWidget* { return w.labelExit; },
                                               [](fMain& w) -> QWidget* { return w.Shape1; }},
                                     FocusCase{"voice_switch", [](fMain& w) -> QWidget* { return w.labelSwitch; }},
                                     FocusCase{"arrow", [](fMain& w) -> QWidget* { return w.arrows[Arrow::Out][0]; }},
                                     FocusCase{"result", [](fMain& w) -> QWidget* { return w.tResult; }},
                                     FocusCase{"key", [](fMain& w) -> QWidget* { return w.Command1[7]; }},
                                     FocusCase{"tray_slider",
                                               [](fMain& w) -> QWidget* {
                                                 w.trayDock().slideOutLeft();
                                                 SkinTray* tray = w.trayDock().tray(TrayDock::Side::Left);
                                                 return tray != nullptr ? tray->slider(1) : nullptr;
                                               }})),
    [](const testing::TestParamInfo<std::tuple<Skin, FocusCase>>& row) {
      return std::string(std::get<0>(row.param).name) + "_" + std::get<1>(row.param).name;
    });

struct TextCase {
  const char* name;
  std::function<Label*(fMain&)> label;
};

void PrintTo(const TextCase& c, std::ostream* os) { *os << c.name; }

class TextOverTheSkin : public testing::TestWithParam<std::tuple<Skin, TextCase>> {};

TEST_P(TextOverTheSkin, ReadsAtLeastFourAndAHalfToOneInItsOwnColour) {
  Harness h;
  fMain& w = h.start(std::get<0>(GetParam()).grey);
  Label* label = std::get<1>(GetParam()).label(w);
  ASSERT_NE(label, nullptr);
  const double ratio = textContrast(shot(label), label->textColor());
  RecordProperty("ratio", std::to_string(ratio));
  EXPECT_GE(ratio, 4.5) << std::get<1>(GetParam()).name << " on the " << std::get<0>(GetParam()).name << " skin";
}

INSTANTIATE_TEST_SUITE_P(
    Labels, TextOverTheSkin,
    testing::Combine(testing::ValuesIn(kSkins),
                     testing::Values(TextCase{"status", [](fMain& w) { return w.labelStatus; }},
                                     TextCase{"T", [](fMain& w) { return w.labelToggle; }},
                                     TextCase{"S", [](fMain& w) { return w.labelSave; }},
                                     TextCase{"X", [](fMain& w) { return w.labelExit; }},
                                     TextCase{"voice_switch", [](fMain& w) { return w.labelSwitch; }},
                                     TextCase{"date", [](fMain& w) { return w.Label1; }},
                                     TextCase{"tray_heading",
                                              [](fMain& w) -> Label* {
                                                w.trayDock().slideOutTop();
                                                SkinTray* tray = w.trayDock().tray(TrayDock::Side::Top);
                                                if (tray == nullptr) return nullptr;
                                                tray->changeSkin();  // the heading takes its stop's colour
                                                return tray->labelAdjust();
                                              }})),
    [](const testing::TestParamInfo<std::tuple<Skin, TextCase>>& row) {
      return std::string(std::get<0>(row.param).name) + "_" + std::get<1>(row.param).name;
    });

// The colours the layout fixes are kept: the outline is added, not swapped in.
TEST(TextOverTheSkin, KeepsTheColoursTheLayoutGives) {
  Harness h;
  fMain& w = h.start(std::nullopt);
  EXPECT_EQ(w.labelStatus->textColor(), QColor(Qt::white));
  EXPECT_EQ(w.labelSwitch->textColor(), QColor(Qt::white));
  for (Label* letter : {w.labelToggle, w.labelSave, w.labelExit}) EXPECT_EQ(letter->textColor(), QColor(64, 64, 64));
}
