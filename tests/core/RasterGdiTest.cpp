/*
 * Tests the in-memory drawing layer by painting into small RasterImage objects and reading their
 * pixels back. Line tests draw through a device context with a white pen, collect the changed
 * pixels as a set and compare it with a written list or with the same line on a larger image. The
 * remaining tests cover pen selection and deletion, the current position, system colours, and the
 * unit conversion of ImageSurface.
 */
#include "core/Gdi.h"
#include "core/ImageSurface.h"
#include "core/OrvimError.h"
#include "core/RasterImage.h"
#include "core/SysColors.h"

#include <gtest/gtest.h>

#include <cctype>
#include <ostream>
#include <set>
#include <string>
#include <utility>

namespace orvim {
namespace {

using PixelSet = std::set<std::pair<int, int>>;

// Opaque black, the value of a pixel nothing has painted. A black line would be indistinguishable
// from it, which is why the helper below draws in white.
constexpr std::uint32_t kBackground = 0xFF000000u;

// A set ignores the order of painting and pixels painted twice; only the coverage is compared.
PixelSet paintedPixels(const RasterImage& image) {
  PixelSet painted;
  for (int y = 0; y < image.height(); ++y) {
    for (int x = 0; x < image.width(); ++x) {
      if (image.pixel(x, y) != kBackground) painted.insert({x, y});
    }
  }
  return painted;
}

void drawWhiteLine(RasterImage& image, gdi::GdiPoint from, gdi::GdiPoint to) {
  gdi::HPEN pen = gdi::CreatePen(gdi::PS_SOLID, 1, rgbColor(255, 255, 255));
  gdi::HGDIOBJ old = gdi::SelectObject(image.dc(), pen);
  gdi::MoveToEx(image.dc(), from.x, from.y, nullptr);
  gdi::LineTo(image.dc(), to.x, to.y);
  // The old pen has to go back first, because DeleteObject refuses a pen that is still selected
  // and it would stay alive.
  gdi::SelectObject(image.dc(), old);
  gdi::DeleteObject(pen);
}

struct LineCase {
  const char* name;
  gdi::GdiPoint from;
  gdi::GdiPoint to;
  PixelSet pixels;
};

void PrintTo(const LineCase& c, std::ostream* os) { *os << c.name; }

class LinePixels : public ::testing::TestWithParam<LineCase> {};

TEST_P(LinePixels, coverTheLineWithoutItsEndPixel) {
  const LineCase& c = GetParam();
  RasterImage image(6, 6);
  drawWhiteLine(image, c.from, c.to);
  EXPECT_EQ(paintedPixels(image), c.pixels);
}

// Slanted lines take the nearest pixel on the shorter axis. From (0,0) to (5,2) the exact y at x =
// 1, 2, 3, 4 is 0.4, 0.8, 1.2, 1.6, giving rows 0, 1, 1, 2. An exact half keeps the row nearer the
// start, so (0,0) to (4,2) has row 0 at x = 1, but drawn backwards it has row 1 there.
INSTANTIATE_TEST_SUITE_P(
    OnASixBySixImage, LinePixels,
    ::testing::Values(
        LineCase{"down", {2, 1}, {2, 4}, {{2, 1}, {2, 2}, {2, 3}}},
        LineCase{"up", {2, 4}, {2, 1}, {{2, 4}, {2, 3}, {2, 2}}},
        LineCase{"right", {1, 3}, {4, 3}, {{1, 3}, {2, 3}, {3, 3}}},
        LineCase{"left", {4, 3}, {1, 3}, {{4, 3}, {3, 3}, {2, 3}}},
        LineCase{"a point draws nothing", {3, 3}, {3, 3}, {}},
        LineCase{"column clipped to the image", {2, -100}, {2, 100},
                 {{2, 0}, {2, 1}, {2, 2}, {2, 3}, {2, 4}, {2, 5}}},
        LineCase{"row clipped to the image", {100, 5}, {-100, 5},
                 {{0, 5}, {1, 5}, {2, 5}, {3, 5}, {4, 5}, {5, 5}}},
        LineCase{"column beside the image draws nothing", {6, 0}, {6, 5}, {}},
        LineCase{"shallow slant", {0, 0}, {5, 2}, {{0, 0}, {1, 0}, {2, 1}, {3, 1}, {4, 2}}},
        LineCase{"steep slant", {0, 0}, {2, 5}, {{0, 0}, {0, 1}, {1, 2}, {1, 3}, {2, 4}}},
        LineCase{"diagonal up and left", {5, 5}, {0, 0}, {{5, 5}, {4, 4}, {3, 3}, {2, 2}, {1, 1}}},
        LineCase{"exact halves stay towards the start", {0, 0}, {4, 2}, {{0, 0}, {1, 0}, {2, 1}, {3, 1}}},
        LineCase{"same, drawn backwards", {4, 2}, {0, 0}, {{4, 2}, {3, 2}, {2, 1}, {1, 1}}}),
    [](const ::testing::TestParamInfo<LineCase>& param) {
      // Test names allow no blanks or commas, so these become underscores; two case names must not
      // differ only in such characters.
      std::string name = param.param.name;
      for (char& ch : name) {
        if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
      }
      return name;
    });

// A long slanted line clipped to a small image covers exactly the pixels the
// same line covers inside a large enough image.
TEST(SlantedLine, clippedPixelsMatchTheUnclippedLine) {
  // Places the small image's area at columns 1000 to 1039 and rows 400 to 439 of the large one,
  // well away from its edges.
  const gdi::GdiPoint offset{1000, 400};
  const std::pair<gdi::GdiPoint, gdi::GdiPoint> lines[] = {
      {{-1000, -500}, {900, 450}}, {{940, -380}, {-900, 400}}, {{17, -400}, {-3, 390}},
      {{-2, 399}, {31, -399}},     {{-1000, 0}, {1000, 41}}};
  for (const auto& [from, to] : lines) {
    RasterImage small(40, 40);
    RasterImage large(2000, 800);
    drawWhiteLine(small, from, to);
    drawWhiteLine(large, {from.x + offset.x, from.y + offset.y}, {to.x + offset.x, to.y + offset.y});
    PixelSet expected;
    for (const auto& [x, y] : paintedPixels(large)) {
      const int sx = x - offset.x;
      const int sy = y - offset.y;
      if (sx >= 0 && sx < 40 && sy >= 0 && sy < 40) expected.insert({sx, sy});
    }
    // Without this, a line that misses the small image would pass by comparing two empty sets.
    EXPECT_FALSE(expected.empty());
    EXPECT_EQ(paintedPixels(small), expected) << from.x << "," << from.y << " to " << to.x << "," << to.y;
  }
}

// A colour value keeps red in its lowest byte, while a pixel has red above green and blue under an
// opaque top byte, so 0x123456 is stored as 0xFF563412.
TEST(Pens, colourValueBecomesOpaqueRgbPixel) {
  RasterImage image(3, 1);
  gdi::HPEN pen = gdi::CreatePen(gdi::PS_SOLID, 1, 0x123456);  // red 0x56, green 0x34, blue 0x12
  gdi::HGDIOBJ old = gdi::SelectObject(image.dc(), pen);
  gdi::MoveToEx(image.dc(), 0, 0, nullptr);
  // The end pixel is left out, so ending at x = 3 is what paints the last column, 2.
  gdi::LineTo(image.dc(), 3, 0);
  gdi::SelectObject(image.dc(), old);
  gdi::DeleteObject(pen);
  EXPECT_EQ(image.pixel(0, 0), 0xFF563412u);
  EXPECT_EQ(image.pixel(2, 0), 0xFF563412u);
}

TEST(Pens, selectReturnsThePreviousPenAndSelectedPensCannotBeDeleted) {
  // Counts are compared with this starting value, so pens alive before the test do not matter.
  const int before = gdi::livePenCount();
  RasterImage image(2, 2);
  gdi::HPEN first = gdi::CreatePen(gdi::PS_SOLID, 1, 1);
  gdi::HPEN second = gdi::CreatePen(gdi::PS_SOLID, 1, 2);
  EXPECT_EQ(gdi::livePenCount(), before + 2);

  gdi::HGDIOBJ stock = gdi::SelectObject(image.dc(), first);
  ASSERT_NE(stock, nullptr);
  EXPECT_NE(stock, first);
  EXPECT_EQ(gdi::SelectObject(image.dc(), second), first);
  EXPECT_FALSE(gdi::DeleteObject(second)) << "still selected";
  EXPECT_TRUE(gdi::DeleteObject(first));
  EXPECT_FALSE(gdi::DeleteObject(first)) << "already deleted";
  EXPECT_EQ(gdi::SelectObject(image.dc(), first), nullptr) << "a deleted pen cannot be selected";
  // Returns second, which shows that the failed selection just before left the context unchanged.
  // Only after this call can second be deleted.
  EXPECT_EQ(gdi::SelectObject(image.dc(), stock), second);
  EXPECT_FALSE(gdi::DeleteObject(stock)) << "the stock pen is never deleted";
  EXPECT_TRUE(gdi::DeleteObject(second));
  EXPECT_EQ(gdi::livePenCount(), before);
}

TEST(Gdi, nullContextDrawsNothingAndMoveReportsThePreviousPosition) {
  gdi::HPEN pen = gdi::CreatePen(gdi::PS_SOLID, 1, 0);
  EXPECT_EQ(gdi::SelectObject(nullptr, pen), nullptr);
  gdi::DeleteObject(pen);
  EXPECT_FALSE(gdi::MoveToEx(nullptr, 1, 1, nullptr));
  EXPECT_FALSE(gdi::LineTo(nullptr, 1, 1));

  RasterImage image(2, 2);
  gdi::GdiPoint previous{-1, -1};
  gdi::MoveToEx(image.dc(), 7, 8, nullptr);
  // Both points lie outside the 2 x 2 image, yet the position still moves to the line's end, (9,
  // 10), which the next MoveToEx reports.
  gdi::LineTo(image.dc(), 9, 10);
  EXPECT_TRUE(gdi::MoveToEx(image.dc(), 0, 0, &previous));
  EXPECT_EQ(previous.x, 9);
  EXPECT_EQ(previous.y, 10);
}

TEST(SysColors, everyIndexIsAPlainColourAndOthersAreBlack) {
  for (int index = 0; index <= 24; ++index) {
    // Only the low 24 bits may be set, so no flag or alpha byte slips into a colour.
    EXPECT_EQ(GetSysColor(index) & ~0xFFFFFF, 0) << index;
  }
  EXPECT_EQ(GetSysColor(COLOR_INFOBK), rgbColor(255, 255, 225));
  EXPECT_EQ(GetSysColor(-1), 0);
  EXPECT_EQ(GetSysColor(25), 0);
}

TEST(ImageSurface, convertsBetweenTwipsAndPixels) {
  // At 15 twips per pixel, 5400 twips are 360 pixels and 180 pixels are 2700 twips.
  ImageSurface surface(360, 459, 15.0, SurfaceKind::Form);
  EXPECT_EQ(surface.scaleMode(), kScaleTwips);
  EXPECT_DOUBLE_EQ(surface.scaleX(5400, kScaleTwips, kScalePixels), 360.0);
  EXPECT_DOUBLE_EQ(surface.scaleX(180, kScalePixels, kScaleTwips), 2700.0);
  EXPECT_DOUBLE_EQ(surface.scaleHeight(), 459.0 * 15.0);
  surface.setScaleMode(kScalePixels);
  EXPECT_DOUBLE_EQ(surface.scaleHeight(), 459.0);
  // A rejected mode must leave the previous one in force, as the next line checks.
  EXPECT_THROW(surface.setScaleMode(0), OrvimError);
  EXPECT_EQ(surface.scaleMode(), kScalePixels);

  surface.resize(296, 128);
  EXPECT_EQ(surface.image().width(), 296);
  EXPECT_DOUBLE_EQ(surface.scaleHeight(), 128.0);
  // Compared after the resize, so the handle given out must belong to the current image.
  EXPECT_EQ(surface.hDC(), surface.image().dc());

  ImageSurface larger(10, 10, 12.0, SurfaceKind::PictureBox);
  // The factor belongs to each surface: at 12 twips per pixel, 1200 twips are 100 pixels.
  EXPECT_DOUBLE_EQ(larger.scaleX(1200, kScaleTwips, kScalePixels), 100.0);
}

}  // namespace
}  // namespace orvim
