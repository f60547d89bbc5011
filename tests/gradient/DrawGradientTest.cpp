#include "gradient/clsGradient.h"
#include "core/Gdi.h"
#include "core/ImageSurface.h"
#include "tests/gradient/GradientTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace orvim {
namespace {

constexpr ColorValue kStart = 0x0000FF;  // red
constexpr ColorValue kEnd = 0xFF8000;    // green 128, blue 255

class DrawGradientTest : public ::testing::Test {
protected:
  void SetUp() override {
    gdi::setDrawingObserver(surface.hDC(), &recorder);
    gradient.Color1(kStart);
    gradient.Color2(kEnd);
  }

  std::int32_t draw(float angle, std::int32_t width, std::int32_t height, std::int16_t x = 0,
                    std::int16_t y = 0) {
    gradient.Angle(angle);
    return GradientTestAccess::DrawGradient(gradient, x, y, surface.hDC(), width, height);
  }

  std::vector<ColorValue> blend(std::int32_t steps) {
    std::vector<ColorValue> colors;
    gradient.BlendColors(kStart, kEnd, steps, colors);
    return colors;
  }

  FakeMessageBox boxes;
  clsGradient gradient{boxes};
  ImageSurface surface{100, 40};
  LineRecorder recorder;
};

struct WorkedCase {
  float angle;
  gdi::GdiPoint firstFrom;
  gdi::GdiPoint firstTo;
  gdi::GdiPoint step;  // from one line to the next
  int lines;
  std::int32_t blendSteps;
  std::int32_t result;
};

// Every line on a 100 x 40 rectangle: the first copy at the edge where the
// colour starts, each next copy one pixel further, the k-th line in colour k
// of a list of round(n / 2) colours. With an odd number of points the list is
// one longer than the lines, so the last line misses Color2. On the diagonals
// the rotated line's width and height agree up to rounding: at 45 and 315
// they are exactly equal and the line counts as steep, at 135 it comes out a
// hair wider than tall (shallow), at 225 a hair taller (steep).
TEST_F(DrawGradientTest, workedAnglesOnAHundredByForty) {
  const WorkedCase cases[] = {
      {0.0f, {0, 92}, {0, -52}, {1, 0}, 102, 102, 204},
      {45.0f, {0, 71}, {-101, -31}, {1, 0}, 203, 203, 406},
      {60.0f, {112, 112}, {-12, 40}, {0, -1}, 113, 114, 226},
      {90.0f, {122, 40}, {-22, 40}, {0, -1}, 42, 42, 84},
      {135.0f, {101, 40}, {-1, 141}, {0, -1}, 143, 143, 286},
      {180.0f, {100, -52}, {100, 92}, {-1, 0}, 102, 102, 204},
      {225.0f, {100, -31}, {201, 71}, {-1, 0}, 203, 203, 406},
      {270.0f, {-22, 0}, {122, 0}, {0, 1}, 42, 42, 84},
      {300.0f, {-12, 0}, {112, -72}, {0, 1}, 114, 114, 228},
      {315.0f, {-101, 71}, {0, -31}, {1, 0}, 202, 202, 404},
      {330.0f, {-72, 82}, {0, -42}, {1, 0}, 173, 174, 346},
  };
  for (const WorkedCase& c : cases) {
    SCOPED_TRACE(::testing::Message() << "Angle " << c.angle);
    recorder.lines.clear();
    EXPECT_EQ(draw(c.angle, 100, 40), c.result);
    ASSERT_EQ(recorder.lines.size(), static_cast<std::size_t>(c.lines));
    const std::vector<ColorValue> colors = blend(c.blendSteps);
    for (int k = 0; k < c.lines; ++k) {
      const gdi::LineRecord& line = recorder.lines[static_cast<std::size_t>(k)];
      ASSERT_EQ(line.from.x, c.firstFrom.x + k * c.step.x) << "line " << k;
      ASSERT_EQ(line.from.y, c.firstFrom.y + k * c.step.y) << "line " << k;
      ASSERT_EQ(line.to.x, c.firstTo.x + k * c.step.x) << "line " << k;
      ASSERT_EQ(line.to.y, c.firstTo.y + k * c.step.y) << "line " << k;
      ASSERT_EQ(line.color, colors[static_cast<std::size_t>(k)]) << "line " << k;
    }
    EXPECT_EQ(recorder.lines.front().color, kStart);
    const bool oddPoints = c.blendSteps > c.lines;
    EXPECT_EQ(recorder.lines.back().color == kEnd, !oddPoints);
  }
}

TEST_F(DrawGradientTest, degenerateWidths) {
  // Width 0: two columns, Color1 then Color2.
  EXPECT_EQ(draw(0.0f, 0, 40), 4);
  ASSERT_EQ(recorder.lines.size(), 2u);
  EXPECT_EQ(recorder.lines[0].from.x, 0);
  EXPECT_EQ(recorder.lines[0].color, kStart);
  EXPECT_EQ(recorder.lines[1].from.x, 1);
  EXPECT_EQ(recorder.lines[1].color, kEnd);

  // A negative width stops after the first pass: one column in Color1.
  recorder.lines.clear();
  EXPECT_EQ(draw(0.0f, -5, 40), 2);
  ASSERT_EQ(recorder.lines.size(), 1u);
  EXPECT_EQ(recorder.lines[0].from.x, 0);
  EXPECT_EQ(recorder.lines[0].to.x, 0);
  EXPECT_EQ(recorder.lines[0].color, kStart);
}

TEST_F(DrawGradientTest, picturesInTheImage) {
  // Angle 0: column k holds colour k on every row; the lines run past the
  // image at both ends and the rectangle's origin shifts them.
  surface.resize(110, 40);
  draw(0.0f, 100, 40, 3, 0);
  const std::vector<ColorValue> columns = blend(102);
  for (int x = 0; x < 110; ++x) {
    for (int y = 0; y < 40; ++y) {
      const std::uint32_t pixel = surface.image().pixel(x, y);
      if (x < 3 || x > 104) {
        ASSERT_EQ(pixel, 0xFF000000u) << x << "," << y;
      } else {
        ASSERT_EQ(colorOfPixel(pixel), columns[static_cast<std::size_t>(x - 3)]) << x << "," << y;
      }
    }
  }

  // Angle 90: row r holds line 40 - r, Color1 on row 40 just below.
  surface.resize(100, 40);
  draw(90.0f, 100, 40);
  const std::vector<ColorValue> rows = blend(42);
  for (int y = 0; y < 40; ++y) {
    for (int x = 0; x < 100; ++x) {
      ASSERT_EQ(colorOfPixel(surface.image().pixel(x, y)), rows[static_cast<std::size_t>(40 - y)]) << x << "," << y;
    }
  }
}

TEST_F(DrawGradientTest, everyPenIsDeletedAndTheStockPenReselected) {
  const int before = gdi::livePenCount();
  for (float angle : {0.0f, 45.0f, 135.0f, 225.0f, 315.0f, 330.0f}) {
    draw(angle, 100, 40);
    EXPECT_EQ(gdi::livePenCount(), before) << angle;
  }
  gdi::HPEN probe = gdi::CreatePen(gdi::PS_SOLID, 1, 0);
  gdi::HGDIOBJ current = gdi::SelectObject(surface.hDC(), probe);
  gdi::SelectObject(surface.hDC(), current);
  EXPECT_FALSE(gdi::DeleteObject(current)) << "the context is left with its stock pen";
  gdi::DeleteObject(probe);
}

TEST_F(DrawGradientTest, nullContextDrawsNothingButStillCounts) {
  gradient.Angle(0.0f);
  EXPECT_EQ(GradientTestAccess::DrawGradient(gradient, 0, 0, nullptr, 100, 40), 204);
  EXPECT_TRUE(boxes.shown.empty());
}

struct FailureCase {
  const char* what;
  float angle;
  std::int32_t width;
  std::int32_t height;
  std::int16_t y;
};

// A step that fails shows "GradientRect" with the failure's text and is tried
// again; after the last attempt the drawing is given up with the result 0 and
// no pen left behind.
TEST_F(DrawGradientTest, aFailingStepIsReportedRetriedAndThenAbandoned) {
  const FailureCase cases[] = {
      {"first copy beyond 32 bits", 90.0f, std::numeric_limits<std::int32_t>::max(), 1, 0},
      {"non-finite angle", std::numeric_limits<float>::quiet_NaN(), 100, 40, 0},
      {"Y plus a line end beyond 32 bits", 0.0f, 0, 1779022000, 32767},
  };
  for (const FailureCase& c : cases) {
    SCOPED_TRACE(c.what);
    boxes.shown.clear();
    recorder.lines.clear();
    const int pens = gdi::livePenCount();
    EXPECT_EQ(draw(c.angle, c.width, c.height, 0, c.y), 0);
    ASSERT_EQ(boxes.shown.size(), static_cast<std::size_t>(clsGradient::kDrawAttempts));
    for (const ShownBox& box : boxes.shown) {
      EXPECT_EQ(box.text, "Overflow");
      EXPECT_EQ(box.caption, "GradientRect");
      EXPECT_EQ(box.icon, MsgIcon::Exclamation);
      EXPECT_EQ(box.buttons, MsgButtons::Ok);
    }
    EXPECT_TRUE(recorder.lines.empty());
    EXPECT_EQ(gdi::livePenCount(), pens);
  }
  // The object is still usable afterwards.
  gradient.Color1(kStart);
  EXPECT_EQ(draw(0.0f, 100, 40), 204);
}

}  // namespace
}  // namespace orvim
