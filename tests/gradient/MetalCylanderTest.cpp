/*
 * Runs MetalCylander on image surfaces and checks the lines drawn, the resulting pixels and the
 * state left on the surface and the gradient. The fixture attaches a recorder to the device
 * context before the test body runs; expectThreeBands then compares the lines in drawing order,
 * and after them the pixels that remain once later bands have overdrawn earlier ones. Expected
 * colours come from BlendColors on the same gradient object, so these checks rest on that method
 * being right. Separate tests cover equal neighbouring stops and surfaces that must be left alone.
 */
#include "gradient/clsGradient.h"
#include "core/Gdi.h"
#include "core/ImageSurface.h"
#include "core/SysColors.h"
#include "tests/gradient/GradientTestSupport.h"

#include <gtest/gtest.h>

#include <array>
#include <vector>

namespace orvim {
namespace {

// Neighbouring stops differ in red, green and blue alike, so a channel that is swapped or not
// blended shows in the colours.
constexpr ColorValue c1 = rgbColor(150, 5, 50);
constexpr ColorValue c2 = rgbColor(5, 50, 200);
constexpr ColorValue c3 = rgbColor(50, 200, 150);
constexpr ColorValue c4 = rgbColor(200, 150, 5);

// The skin of a window 360 x 459 pixels: bands 180, 120 and 60 pixels wide,
// each drawn over two columns beyond its width, the next one starting again
// on its own first column. Checks every line drawn and every pixel.
class MainWindowSkin : public ::testing::Test {
protected:
  void SetUp() override { gdi::setDrawingObserver(surface.hDC(), &recorder); }

  // The first stop is a parameter because a caller may give MetalCylander a system colour index,
  // which is drawn as the colour it resolves to.
  void expectThreeBands(ColorValue first) {
    const std::array<ColorValue, 4> stops{first, c2, c3, c4};
    const std::array<int, 4> edges{0, 180, 300, 360};
    std::array<std::vector<ColorValue>, 3> bands;
    for (std::size_t b = 0; b < 3; ++b) {
      // The two extra columns count as steps: the first band is 180 wide but blended in 182, so
      // its end colour falls on index 181, past the band's own last column 179.
      gradient.BlendColors(stops[b], stops[b + 1], edges[b + 1] - edges[b] + 2, bands[b]);
    }

    // Fatal on a mismatch, since the loop below indexes recorder.lines without a check.
    ASSERT_EQ(recorder.lines.size(), 182u + 122u + 62u);
    std::size_t line = 0;
    for (std::size_t b = 0; b < 3; ++b) {
      for (int k = 0; k < edges[b + 1] - edges[b] + 2; ++k, ++line) {
        const gdi::LineRecord& l = recorder.lines[line];
        ASSERT_EQ(l.from.x, edges[b] + k) << "band " << b << " line " << k;
        ASSERT_EQ(l.to.x, edges[b] + k);
        ASSERT_GE(l.from.y, 459) << "starts below the bottom edge";
        ASSERT_LT(l.to.y, 0) << "ends above the top edge";
        ASSERT_EQ(l.color, bands[b][static_cast<std::size_t>(k)]);
      }
    }
    EXPECT_EQ(recorder.lines[181].color, c2) << "band 1 reaches c2 on column 181";

    for (int x = 0; x < 360; ++x) {
      // A boundary column belongs to the band on its right: x = 180 is index 0 of the second band,
      // which is drawn over the first band's columns 180 and 181. The third band's extra columns,
      // 360 and 361, lie outside the image.
      const std::size_t b = x < 180 ? 0 : x < 300 ? 1 : 2;
      const ColorValue expected = bands[b][static_cast<std::size_t>(x - edges[b])];
      for (int y = 0; y < 459; ++y) {
        ASSERT_EQ(colorOfPixel(surface.image().pixel(x, y)), expected) << x << "," << y;
      }
    }
    EXPECT_EQ(colorOfPixel(surface.image().pixel(0, 0)), first);
    EXPECT_EQ(colorOfPixel(surface.image().pixel(180, 0)), c2);
    EXPECT_EQ(colorOfPixel(surface.image().pixel(300, 0)), c3);

    // The last band's settings stay in the gradient, and the BlendColors calls above have not
    // changed them.
    EXPECT_EQ(gradient.Angle(), 0.0f);
    EXPECT_EQ(gradient.Color1(), c3);
    EXPECT_EQ(gradient.Color2(), c4);
  }

  FakeMessageBox boxes;
  clsGradient gradient{boxes};
  ImageSurface surface{360, 459, 15.0, SurfaceKind::Form};
  LineRecorder recorder;
};

TEST_F(MainWindowSkin, twipMidsAreConvertedInPlaceAndTheSurfaceRestored) {
  ASSERT_EQ(surface.scaleMode(), kScaleTwips);
  surface.setAutoRedraw(false);
  // At 15 twips to a pixel, 2700, 4500 and 5400 become 180, 300 and 360. The variables are passed
  // by reference and hold pixels afterwards, so another call in twip mode would need them set
  // again.
  std::int16_t mid1 = 2700;
  std::int16_t mid2 = 4500;
  std::int16_t mid3 = 5400;
  // Counted before the call, so that a pen created for the lines and not deleted shows as a
  // difference.
  const int pens = gdi::livePenCount();

  gradient.MetalCylander(c1, c2, c3, c4, mid1, mid2, mid3, &surface);

  EXPECT_EQ(mid1, 180);
  EXPECT_EQ(mid2, 300);
  EXPECT_EQ(mid3, 360);
  EXPECT_EQ(surface.scaleMode(), kScaleTwips);
  EXPECT_FALSE(surface.autoRedraw());
  EXPECT_EQ(gdi::livePenCount(), pens);
  EXPECT_TRUE(boxes.shown.empty());
  expectThreeBands(c1);
}

TEST_F(MainWindowSkin, pixelMidsAreUsedAsTheyAreAndStopsFollowThePropertyRules) {
  surface.setScaleMode(kScalePixels);
  surface.setAutoRedraw(true);
  std::int16_t mid1 = 180;
  std::int16_t mid2 = 300;
  std::int16_t mid3 = 360;

  gradient.MetalCylander(static_cast<ColorValue>(0x80000018u), c2, c3, c4, mid1, mid2, mid3, &surface);

  EXPECT_EQ(mid1, 180);
  EXPECT_EQ(mid2, 300);
  EXPECT_EQ(mid3, 360);
  EXPECT_EQ(surface.scaleMode(), kScalePixels);
  EXPECT_TRUE(surface.autoRedraw());
  expectThreeBands(GetSysColor(COLOR_INFOBK));
}

struct FlatBandCase {
  const char* what;
  std::array<ColorValue, 4> stops;
  std::size_t flatBand;
};

// Two equal neighbouring stops make their band one flat colour over its whole
// width and height, while the other bands still run from their stop onwards.
TEST(MetalCylander, equalNeighbouringStopsGiveAFlatBand) {
  const FlatBandCase cases[] = {
      {"c1 = c2", {c1, c1, c3, c4}, 0},
      {"c2 = c3", {c1, c2, c2, c4}, 1},
      {"c3 = c4", {c1, c2, c3, c3}, 2},
  };
  const std::array<int, 4> edges{0, 180, 300, 360};
  for (const FlatBandCase& c : cases) {
    SCOPED_TRACE(c.what);
    FakeMessageBox boxes;
    clsGradient gradient{boxes};
    ImageSurface surface{360, 459, 15.0, SurfaceKind::Form};
    std::int16_t mid1 = 2700;
    std::int16_t mid2 = 4500;
    std::int16_t mid3 = 5400;
    gradient.MetalCylander(c.stops[0], c.stops[1], c.stops[2], c.stops[3], mid1, mid2, mid3, &surface);

    const auto at = [&](int x, int y) { return colorOfPixel(surface.image().pixel(x, y)); };
    for (std::size_t b = 0; b < 3; ++b) {
      const int first = edges[b];
      const int last = edges[b + 1] - 1;
      EXPECT_EQ(at(first, 0), c.stops[b]) << "band " << b << " starts on its stop";
      if (b != c.flatBand) {
        // A band that did not blend would still show its starting colour in its last column.
        EXPECT_NE(at(last, 0), c.stops[b]) << "band " << b << " still blends";
        continue;
      }
      for (int x = first; x <= last; ++x) {
        for (int y = 0; y < 459; ++y) {
          ASSERT_EQ(at(x, y), c.stops[b]) << x << "," << y;
        }
      }
    }
  }
}

// A surface that is neither a window nor a picture box; touching anything but
// its kind is a fault.
class UntouchableSurface : public DrawingSurface {
public:
  SurfaceKind surfaceKind() const override { return SurfaceKind::Other; }
  bool autoRedraw() const override { return touched(); }
  void setAutoRedraw(bool) override { touched(); }
  std::int32_t scaleMode() const override { return touched(); }
  void setScaleMode(std::int32_t) override { touched(); }
  double scaleX(double, std::int32_t, std::int32_t) const override { return touched(); }
  double scaleHeight() const override { return touched(); }
  gdi::HDC hDC() override {
    touched();
    return nullptr;
  }

private:
  // Static, so const and non-const overrides can both call it; the 0 converts to the bool, integer
  // or double they return. ADD_FAILURE does not end the test, so further touches are reported too.
  static int touched() {
    ADD_FAILURE() << "a member of an unsupported surface was used";
    return 0;
  }
};

// The mids keep their twip values and the properties their initial ones, so the surface must be
// checked for null and for its kind before anything is converted or assigned.
TEST(MetalCylander, leavesOtherSurfacesAndNullAlone) {
  FakeMessageBox boxes;
  clsGradient gradient{boxes};
  UntouchableSurface other;
  std::int16_t mid1 = 2700;
  std::int16_t mid2 = 4500;
  std::int16_t mid3 = 5400;
  gradient.MetalCylander(c1, c2, c3, c4, mid1, mid2, mid3, &other);
  gradient.MetalCylander(c1, c2, c3, c4, mid1, mid2, mid3, nullptr);
  EXPECT_EQ(mid1, 2700);
  EXPECT_EQ(mid3, 5400);
  EXPECT_EQ(gradient.Color1(), 0xFFFFD0) << "not even the properties are set";
  EXPECT_EQ(gradient.Angle(), 315.0f);
}

}  // namespace
}  // namespace orvim
