#include "gradient/clsGradient.h"

#include "core/Numeric.h"
#include "core/OrvimError.h"
#include "core/SysColors.h"

#include <cmath>
#include <limits>
#include <new>

namespace orvim {

namespace {

constexpr double kRadiansPerDegree = 0.017453292519943278;
// The point list starts with room for this many points and grows by as many.
constexpr std::int32_t kPointBlock = 1000;

ColorValue resolveSystemColor(ColorValue value) {
  if (value < 0) {
    const ColorValue index = value & 0x7FFFFFFF;
    if (index <= 24) return GetSysColor(index);
  }
  return value;
}

// X or Y plus a point coordinate, which must still fit 32 bits.
std::int32_t drawnCoordinate(std::int32_t origin, std::int32_t offset) {
  const std::int64_t sum = static_cast<std::int64_t>(origin) + offset;
  if (sum < std::numeric_limits<std::int32_t>::min() || sum > std::numeric_limits<std::int32_t>::max()) {
    throw OrvimError(ErrorNumber::Overflow);
  }
  return static_cast<std::int32_t>(sum);
}

// Angle a brought into 0 up to 360 as single precision: a - floor(a / 360) * 360.
float wrapDegrees(double a) { return toSingle(a - std::floor(std::floor(a / 360.0) * 360.0)); }

}  // namespace

void clsGradient::Color1(ColorValue lData) { m_color1 = resolveSystemColor(lData); }

void clsGradient::Color2(ColorValue lData) { m_color2 = resolveSystemColor(lData); }

void clsGradient::Angle(float fData) { m_angle = wrapDegrees(static_cast<double>(fData)); }

std::int32_t clsGradient::BlendColors(ColorValue lColor1, ColorValue lColor2, std::int32_t lSteps,
                                      std::vector<ColorValue>& laRetColors) {
  if (lSteps < 2) lSteps = 2;
  const int r1 = redOf(lColor1);
  const int g1 = greenOf(lColor1);
  const int b1 = blueOf(lColor1);
  const int r2 = redOf(lColor2);
  const int g2 = greenOf(lColor2);
  const int b2 = blueOf(lColor2);
  // Divided by the number of entries, not the number of gaps: the last step
  // (entry lSteps - 2 to lColor2) comes out twice as large as the others.
  const double steps = toSingle(lSteps);
  const float dr = toSingle(SafeDivide(toSingle(r2 - r1), steps));
  const float dg = toSingle(SafeDivide(toSingle(g2 - g1), steps));
  const float db = toSingle(SafeDivide(toSingle(b2 - b1), steps));

  laRetColors.assign(static_cast<std::size_t>(lSteps), 0);
  laRetColors.front() = lColor1;
  laRetColors.back() = lColor2;
  for (std::int32_t i = 1; i <= lSteps - 2; ++i) {
    const double fi = toSingle(i);
    const std::int32_t green = toInt32(fi * dg + g1);
    const std::int32_t red = toInt32(fi * dr + r1);
    const std::int32_t blue = toInt32(fi * db + b1);
    laRetColors[static_cast<std::size_t>(i)] = toInt32(red + 256.0 * green + 65536.0 * blue);
  }
  return lSteps;
}

void clsGradient::RotatePoint(const SinglePoint& centre, SinglePoint& point, const float& degrees) {
  const double theta = toSingle(degrees * kRadiansPerDegree);
  const double dx = toSingle(static_cast<double>(point.X) - centre.X);
  const double dy = toSingle(static_cast<double>(point.Y) - centre.Y);
  const double cosTheta = std::cos(theta);
  const double sinTheta = std::sin(theta);
  point.X = toSingle(centre.X + dx * cosTheta + dy * sinTheta);
  point.Y = toSingle(centre.Y - dx * sinTheta + dy * cosTheta);
}

void clsGradient::reportFailure(const std::string& description) {
  m_messageBox.show(description, MsgButtons::Ok, MsgIcon::Exclamation, kFailureCaption);
}

template <typename Step>
bool clsGradient::attemptStep(Step&& step, std::int32_t& result) {
  for (int attempt = 1;; ++attempt) {
    try {
      step();
      return true;
    } catch (const OrvimError& error) {
      reportFailure(error.messageText());
    } catch (const std::bad_alloc&) {
      reportFailure(errorText(static_cast<int>(ErrorNumber::OutOfMemory)));
    }
    result = 0;
    if (attempt == kDrawAttempts) return false;
  }
}

std::int32_t clsGradient::DrawGradient(std::int16_t X, std::int16_t Y, gdi::HDC hDC, std::int32_t Width,
                                       std::int32_t Height) {
  std::int32_t result = 0;
  const double W = Width;
  const double H = Height;

  // Values the routine keeps in single precision are rounded by toSingle as
  // they are made and may then ride in doubles for the arithmetic.
  // The base line: through the centre, long enough to cross the rectangle's
  // diagonal whatever its direction, turned perpendicular to Angle.
  const SinglePoint c{toSingle(std::floor(W / 2.0)), toSingle(std::floor(H / 2.0))};
  const double M = toSingle(Width > Height ? W : H);
  const double R = toSingle((std::sqrt(M * M + M * M) + 2.0) / 2.0);
  SinglePoint p0{toSingle(c.X - R), c.Y};
  SinglePoint p1{toSingle(c.X + R), c.Y};
  const float rho = wrapDegrees(static_cast<double>(m_angle) + 90.0);
  RotatePoint(c, p0, rho);
  RotatePoint(c, p1, rho);

  // A steep line is copied sideways, a shallow one up or down. The first copy
  // sits with its far end on the edge where the walk starts.
  const float adx = toSingle(std::fabs(static_cast<double>(p0.X) - p1.X));
  const float ady = toSingle(std::fabs(static_cast<double>(p0.Y) - p1.Y));
  const bool steep = ady >= adx;
  const double minX = std::fmin(p0.X, p1.X);
  const double maxX = std::fmax(p0.X, p1.X);
  const double minY = std::fmin(p0.Y, p1.Y);
  const double maxY = std::fmax(p0.Y, p1.Y);
  const bool upperHalf = m_angle >= 0.0f && m_angle <= 180.0f;   // colour runs upwards
  const bool leftHalf = m_angle > 90.0f && m_angle <= 270.0f;    // colour runs leftwards
  float sx = 0.0f;
  float sy = 0.0f;
  std::int16_t tx = 0;
  std::int16_t ty = 0;
  if (steep) {
    if (leftHalf) {
      sx = toSingle(W - minX);
      tx = -1;
    } else {
      sx = toSingle(-maxX);
      tx = 1;
    }
  } else {
    if (upperHalf) {
      sy = toSingle(H - minY);
      ty = -1;
    } else {
      sy = toSingle(-maxY);
      ty = 1;
    }
  }

  std::vector<LongPoint> points;
  std::int32_t n = 0;
  if (!attemptStep([&] { points.resize(kPointBlock); }, result)) return 0;
  if (!attemptStep(
          [&] {
            points[0] = LongPoint{toInt32(static_cast<double>(sx) + p0.X), toInt32(static_cast<double>(sy) + p0.Y)};
            points[1] = LongPoint{toInt32(static_cast<double>(sx) + p1.X), toInt32(static_cast<double>(sy) + p1.Y)};
          },
          result)) {
    return 0;
  }
  n = 2;

  // Each point is the one two places back shifted by one pixel. The test runs
  // after every point, so it also sees a copy's end paired with the next
  // copy's start; it holds once both lie strictly beyond the far edge.
  bool beyond = false;
  while (!beyond) {
    if (!attemptStep(
            [&] {
              const LongPoint& back = points[static_cast<std::size_t>(n - 2)];
              points[static_cast<std::size_t>(n)] = LongPoint{drawnCoordinate(back.X, tx), drawnCoordinate(back.Y, ty)};
            },
            result)) {
      return 0;
    }
    ++n;
    const LongPoint& a = points[static_cast<std::size_t>(n - 1)];
    const LongPoint& b = points[static_cast<std::size_t>(n - 2)];
    if (tx > 0) {
      beyond = a.X > Width && b.X > Width;
    } else if (tx < 0) {
      beyond = a.X < 0 && b.X < 0;
    } else if (ty > 0) {
      beyond = a.Y > Height && b.Y > Height;
    } else {
      beyond = a.Y < 0 && b.Y < 0;
    }
    if (n % kPointBlock == 0 &&
        !attemptStep([&] { points.resize(static_cast<std::size_t>(n) + kPointBlock); }, result)) {
      return 0;
    }
  }
  points.resize(static_cast<std::size_t>(n));

  // For odd n the list has a colour more than there are lines, so the last
  // line gets the next-to-last colour rather than Color2.
  std::vector<ColorValue> colors;
  if (!attemptStep([&] { BlendColors(m_color1, m_color2, toInt32(n / 2.0), colors); }, result)) return 0;

  std::int32_t j = 0;
  for (; j <= n - 2; j += 2) {
    gdi::GdiPoint from;
    gdi::GdiPoint to;
    // Both ends are worked out before anything is drawn, so a repeated
    // attempt never leaves a pen behind.
    if (!attemptStep(
            [&] {
              const LongPoint& start = points[static_cast<std::size_t>(j)];
              const LongPoint& end = points[static_cast<std::size_t>(j) + 1];
              from = gdi::GdiPoint{drawnCoordinate(X, start.X), drawnCoordinate(Y, start.Y)};
              to = gdi::GdiPoint{drawnCoordinate(X, end.X), drawnCoordinate(Y, end.Y)};
            },
            result)) {
      return 0;
    }
    gdi::GdiPoint unused;
    gdi::MoveToEx(hDC, from.x, from.y, &unused);
    gdi::HPEN pen = gdi::CreatePen(gdi::PS_SOLID, 1, colors[static_cast<std::size_t>(j / 2)]);
    gdi::HGDIOBJ previous = gdi::SelectObject(hDC, pen);
    gdi::LineTo(hDC, to.x, to.y);
    gdi::SelectObject(hDC, previous);
    gdi::DeleteObject(pen);
  }
  result = j;
  return result;
}

void clsGradient::MetalCylander(ColorValue c1, ColorValue c2, ColorValue c3, ColorValue c4,
                                std::int16_t& mid1, std::int16_t& mid2, std::int16_t& mid3,
                                DrawingSurface* obj) {
  if (obj == nullptr) return;
  switch (obj->surfaceKind()) {
    case SurfaceKind::Form:
    case SurfaceKind::PictureBox:
      break;
    case SurfaceKind::Other:
      return;
  }
  const bool oldAutoRedraw = obj->autoRedraw();
  const std::int32_t oldScaleMode = obj->scaleMode();
  if (oldScaleMode != kScalePixels) {
    mid1 = toInt16(obj->scaleX(mid1, oldScaleMode, kScalePixels));
    mid2 = toInt16(obj->scaleX(mid2, oldScaleMode, kScalePixels));
    mid3 = toInt16(obj->scaleX(mid3, oldScaleMode, kScalePixels));
  }
  obj->setAutoRedraw(true);
  obj->setScaleMode(kScalePixels);

  // Bands from c1 to c2, c2 to c3 and c3 to c4. Each band draws two columns
  // past its right edge; the next band starts on that edge and overdraws them.
  Angle(0.0f);
  Color1(c1);
  Color2(c2);
  gdi::HDC hdc = obj->hDC();
  DrawGradient(0, 0, hdc, mid1, toInt32(obj->scaleHeight()));

  Color1(c2);
  Color2(c3);
  hdc = obj->hDC();
  std::int16_t width = toInt16(static_cast<double>(mid2) - mid1);
  DrawGradient(mid1, 0, hdc, width, toInt32(obj->scaleHeight()));

  Color1(c3);
  Color2(c4);
  hdc = obj->hDC();
  width = toInt16(static_cast<double>(mid3) - mid2);
  DrawGradient(mid2, 0, hdc, width, toInt32(obj->scaleHeight()));

  obj->setAutoRedraw(oldAutoRedraw);
  obj->setScaleMode(oldScaleMode);
}

}  // namespace orvim
