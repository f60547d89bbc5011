#pragma once
// Test doubles for the gradient tests: a way in to the drawing routine, a
// recorder of the lines a device context draws; message boxes come from the
// shared test doubles.

#include "gradient/clsGradient.h"
#include "core/Gdi.h"
#include "tests/support/FakeServices.h"

#include <cstdint>
#include <string>
#include <vector>

namespace orvim {

using test::ShownBox;
using FakeMessageBox = test::ScriptedMessageBox;

struct GradientTestAccess {
  static std::int32_t DrawGradient(clsGradient& gradient, std::int16_t x, std::int16_t y, gdi::HDC hdc,
                                   std::int32_t width, std::int32_t height) {
    return gradient.DrawGradient(x, y, hdc, width, height);
  }
  static void RotatePoint(const SinglePoint& centre, SinglePoint& point, float degrees) {
    clsGradient::RotatePoint(centre, point, degrees);
  }
  static double SafeDivide(double a, double b) { return clsGradient::SafeDivide(a, b); }
};

class LineRecorder : public gdi::DrawingObserver {
public:
  void lineDrawn(const gdi::LineRecord& line) override { lines.push_back(line); }
  std::vector<gdi::LineRecord> lines;
};

// The colour value of a 0xFFRRGGBB pixel.
inline ColorValue colorOfPixel(std::uint32_t argb) {
  return rgbColor(static_cast<int>((argb >> 16) & 0xFF), static_cast<int>((argb >> 8) & 0xFF),
                  static_cast<int>(argb & 0xFF));
}

}  // namespace orvim
