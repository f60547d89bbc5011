#pragma once
// The gradient object: the start colour, end colour and angle of a two-colour
// linear gradient, the blending of two colours into a list of steps, the
// angled line-by-line drawing routine and the three-band skin painter. It
// draws through the pen and line operations of a device context and reports
// drawing failures in the message box it is given. It owns no surface and
// keeps nothing from one drawing to the next; callers set the properties they
// need right before they draw.

#include "core/ColorValue.h"
#include "core/DrawingSurface.h"
#include "core/Gdi.h"
#include "core/MessageBox.h"

#include <cstdint>
#include <string>
#include <vector>

namespace orvim {

struct SinglePoint {
  float X = 0.0f;
  float Y = 0.0f;
};

struct LongPoint {
  std::int32_t X = 0;
  std::int32_t Y = 0;
};

class clsGradient {
public:
  // A step of the drawing routine that fails is shown in a message box and
  // tried again, at most this many times in all; after that the drawing is
  // abandoned with the result 0. A failure that comes back on every attempt
  // (a coordinate beyond 32 bits, a non-finite angle) would otherwise show
  // its box without end.
  static constexpr int kDrawAttempts = 3;
  static constexpr const char* kFailureCaption = "GradientRect";

  explicit clsGradient(MessageBoxService& messageBox) : m_messageBox(messageBox) {}

  // Fills laRetColors with lSteps colours (at least 2) from lColor1 to
  // lColor2: entry 0 and the last entry exactly as given, the others blended
  // channel by channel with increments of (difference / lSteps), so the last
  // step is twice the others. Returns the number of entries.
  std::int32_t BlendColors(ColorValue lColor1, ColorValue lColor2, std::int32_t lSteps,
                           std::vector<ColorValue>& laRetColors);

  // Colour setters store the value; a system colour value (top bit set) with
  // an index 0 to 24 is replaced by that system colour as it is now.
  void Color1(ColorValue lData);
  ColorValue Color1() const { return m_color1; }
  void Color2(ColorValue lData);
  ColorValue Color2() const { return m_color2; }
  // Stored modulo 360 as a 32-bit float: -30 reads back 330, 720.5 reads 0.5.
  void Angle(float fData);
  float Angle() const { return m_angle; }

  // Paints obj's whole client area with three side-by-side gradients at
  // angle 0 through the stops c1..c4: the first band ends at mid1, the second
  // at mid2, the third at mid3, given in obj's current unit and converted to
  // pixels in place. A null obj or one that is neither a window nor a picture
  // box is left alone. AutoRedraw and ScaleMode are restored afterwards.
  // A failing unit conversion, or a band width beyond 16 bits, is raised to
  // the caller as OrvimError.
  void MetalCylander(ColorValue c1, ColorValue c2, ColorValue c3, ColorValue c4, std::int16_t& mid1,
                     std::int16_t& mid2, std::int16_t& mid3, DrawingSurface* obj);

private:
  friend struct GradientTestAccess;

  // Fills the Width x Height rectangle at (X, Y) with copies of one line
  // perpendicular to Angle, one pixel apart, each in the next colour of a
  // BlendColors list, from just outside the side where Color1 starts until a
  // copy lies wholly beyond the opposite side. Returns twice the number of
  // lines drawn, or 0 when a failure made it give up.
  std::int32_t DrawGradient(std::int16_t X, std::int16_t Y, gdi::HDC hDC, std::int32_t Width,
                            std::int32_t Height);
  // Turns point about centre by degrees, counter-clockwise on the screen
  // (whose Y axis points down), in single precision.
  static void RotatePoint(const SinglePoint& centre, SinglePoint& point, const float& degrees);
  static double SafeDivide(double a, double b) { return b == 0.0 ? 0.0 : a / b; }

  // Runs one step of DrawGradient; a failure is reported and the step tried
  // again up to kDrawAttempts times. False when it never succeeded.
  template <typename Step>
  bool attemptStep(Step&& step, std::int32_t& result);
  void reportFailure(const std::string& description);

  MessageBoxService& m_messageBox;
  ColorValue m_color1 = 0xFFFFD0;
  ColorValue m_color2 = 0x400000;
  float m_angle = 315.0f;
};

}  // namespace orvim
