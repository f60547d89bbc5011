#pragma once
// The pen-and-line drawing operations the gradient painter calls, by the names
// it calls them, over a RasterImage: solid one-pixel pens, a current position,
// and a line to a point that leaves out the end pixel. Every pixel is clipped
// to the image. Pens are counted, so tests can check none is left alive.
// A null device context draws nothing and reports nothing.
// Like the rest of the drawing code these are called on the user-interface
// thread only; nothing here is locked.

#include "core/ColorValue.h"

#include <cstdint>

namespace orvim::gdi {

struct DeviceContext;
struct Pen;
using HDC = DeviceContext*;
using HPEN = Pen*;
using HGDIOBJ = Pen*;

struct GdiPoint {
  std::int32_t x = 0;
  std::int32_t y = 0;
};

constexpr int PS_SOLID = 0;

// A pen of the given style (only PS_SOLID is drawn) and width (1), in a plain
// colour value (red in the low byte).
HPEN CreatePen(int style, int width, ColorValue color);
// Makes the pen current on the context; returns the pen that was current (the
// context's stock pen at first). A null context returns null.
HGDIOBJ SelectObject(HDC hdc, HGDIOBJ object);
// Sets the current position; writes the previous one into *previous if given.
bool MoveToEx(HDC hdc, std::int32_t x, std::int32_t y, GdiPoint* previous);
// Draws with the current pen from the current position to (x, y), leaving out
// the end pixel, and makes (x, y) the current position.
bool LineTo(HDC hdc, std::int32_t x, std::int32_t y);
// Destroys a pen created by CreatePen. Deleting the stock pen or null does
// nothing; a pen still selected into a context is refused (false) and stays.
bool DeleteObject(HGDIOBJ object);

// Pens created and not yet deleted, over the whole process.
int livePenCount();

// One line as LineTo drew it: from the current position to the point given,
// with the colour value and style of the pen that was current.
struct LineRecord {
  GdiPoint from;
  GdiPoint to;
  ColorValue color = 0;
  int style = PS_SOLID;
};

// Watches the lines drawn on one context, before clipping, so tests can check
// end points and colours exactly however many pixels a line covers.
class DrawingObserver {
public:
  virtual ~DrawingObserver() = default;
  virtual void lineDrawn(const LineRecord& line) = 0;
};

// Attaches an observer to the context (null detaches it). The observer must
// outlive its attachment.
void setDrawingObserver(HDC hdc, DrawingObserver* observer);

}  // namespace orvim::gdi
