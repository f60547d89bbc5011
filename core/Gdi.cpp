#include "core/Gdi.h"

#include "core/DeviceContext.h"
#include "core/RasterImage.h"

#include <algorithm>
#include <cstdint>

namespace orvim::gdi {

namespace {

// The painter creates and deletes one pen per line drawn, hundreds per
// repaint, so deleted pens go onto a free list and are handed out again
// instead of going back to the heap. A pen's memory therefore stays valid
// after DeleteObject, which lets a stale handle be recognised and refused.
class PenPool {
public:
  PenPool() = default;
  PenPool(const PenPool&) = delete;
  PenPool& operator=(const PenPool&) = delete;
  ~PenPool() {
    while (m_free != nullptr) {
      Pen* next = m_free->nextFree;
      delete m_free;
      m_free = next;
    }
  }

  Pen* take() {
    Pen* pen = m_free;
    if (pen != nullptr) {
      m_free = pen->nextFree;
    } else {
      pen = new Pen;
    }
    ++m_live;
    return pen;
  }

  void give(Pen* pen) {
    pen->alive = false;
    pen->nextFree = m_free;
    m_free = pen;
    --m_live;
  }

  int live() const { return m_live; }

private:
  Pen* m_free = nullptr;
  int m_live = 0;
};

PenPool& penPool() {
  static PenPool pool;
  return pool;
}

constexpr std::uint32_t argbOf(ColorValue color) {
  const auto c = static_cast<std::uint32_t>(color);
  return 0xFF000000u | ((c & 0xFFu) << 16) | (c & 0xFF00u) | ((c >> 16) & 0xFFu);
}

// Rows [first, last] of column x, already known to lie inside the image.
void fillColumn(RasterImage& image, std::int64_t x, std::int64_t first, std::int64_t last,
                std::uint32_t argb) {
  const std::ptrdiff_t stride = image.width();
  std::uint32_t* p = image.bits() + first * stride + x;
  std::int64_t count = last - first + 1;
  // Four rows per pass: the skin is made of nothing but these columns.
  for (; count >= 4; count -= 4) {
    p[0] = argb;
    p[stride] = argb;
    p[2 * stride] = argb;
    p[3 * stride] = argb;
    p += 4 * stride;
  }
  for (; count > 0; --count) {
    *p = argb;
    p += stride;
  }
}

// The pixels from `from` towards `to` along one axis, leaving out `to`,
// as the inclusive range [first, last]; empty when first > last.
void spanWithoutEnd(std::int64_t from, std::int64_t to, std::int64_t& first, std::int64_t& last) {
  if (from <= to) {
    first = from;
    last = to - 1;
  } else {
    first = to + 1;
    last = from;
  }
}

void drawVertical(RasterImage& image, std::int64_t x, std::int64_t y0, std::int64_t y1,
                  std::uint32_t argb) {
  if (x < 0 || x >= image.width()) return;
  std::int64_t first = 0;
  std::int64_t last = 0;
  spanWithoutEnd(y0, y1, first, last);
  first = std::max<std::int64_t>(first, 0);
  last = std::min<std::int64_t>(last, image.height() - 1);
  if (first > last) return;
  fillColumn(image, x, first, last, argb);
}

void drawHorizontal(RasterImage& image, std::int64_t y, std::int64_t x0, std::int64_t x1,
                    std::uint32_t argb) {
  if (y < 0 || y >= image.height()) return;
  std::int64_t first = 0;
  std::int64_t last = 0;
  spanWithoutEnd(x0, x1, first, last);
  first = std::max<std::int64_t>(first, 0);
  last = std::min<std::int64_t>(last, image.width() - 1);
  if (first > last) return;
  std::fill_n(image.bits() + y * image.width() + first, last - first + 1, argb);
}

__extension__ using Wide = unsigned __int128;

// Bresenham's line: L = the longer of |dx| and |dy| pixels, one per step i of
// the major axis from 0 to L - 1 (the end point is left out). At step i the
// minor axis has moved round(i * m / L) pixels, m being the shorter extent,
// with exact halves staying towards the start: floor((2im + L - 1) / 2L).
// Only the steps whose major coordinate lies inside the image are walked, so
// a line far longer than the image costs no more than one across it.
void drawSlanted(RasterImage& image, std::int64_t x0, std::int64_t y0, std::int64_t x1,
                 std::int64_t y1, std::uint32_t argb) {
  const std::int64_t dx = x1 - x0;
  const std::int64_t dy = y1 - y0;
  const std::int64_t adx = dx < 0 ? -dx : dx;
  const std::int64_t ady = dy < 0 ? -dy : dy;
  const bool xMajor = adx >= ady;
  const std::int64_t length = xMajor ? adx : ady;
  const std::int64_t minorLength = xMajor ? ady : adx;
  const std::int64_t major0 = xMajor ? x0 : y0;
  const std::int64_t minor0 = xMajor ? y0 : x0;
  const std::int64_t majorStep = (xMajor ? dx : dy) < 0 ? -1 : 1;
  const std::int64_t minorStep = (xMajor ? dy : dx) < 0 ? -1 : 1;
  const std::int64_t majorLimit = xMajor ? image.width() : image.height();
  const std::int64_t minorLimit = xMajor ? image.height() : image.width();

  // Steps i with 0 <= major0 + majorStep * i < majorLimit.
  std::int64_t iFirst = majorStep > 0 ? -major0 : major0 - majorLimit + 1;
  std::int64_t iLast = majorStep > 0 ? majorLimit - 1 - major0 : major0;
  iFirst = std::max<std::int64_t>(iFirst, 0);
  iLast = std::min<std::int64_t>(iLast, length - 1);
  if (iFirst > iLast) return;

  const std::int64_t twiceLength = 2 * length;
  const std::int64_t twiceMinor = 2 * minorLength;
  const Wide numerator = static_cast<Wide>(iFirst) * static_cast<Wide>(twiceMinor) +
                         static_cast<Wide>(length - 1);
  auto offset = static_cast<std::int64_t>(numerator / static_cast<Wide>(twiceLength));
  auto remainder = static_cast<std::int64_t>(numerator % static_cast<Wide>(twiceLength));

  std::uint32_t* bits = image.bits();
  const std::int64_t stride = image.width();
  for (std::int64_t i = iFirst; i <= iLast; ++i) {
    const std::int64_t major = major0 + majorStep * i;
    const std::int64_t minor = minor0 + minorStep * offset;
    if (minor >= 0 && minor < minorLimit) {
      const std::int64_t x = xMajor ? major : minor;
      const std::int64_t y = xMajor ? minor : major;
      bits[y * stride + x] = argb;
    }
    remainder += twiceMinor;
    if (remainder >= twiceLength) {
      remainder -= twiceLength;
      ++offset;
    }
  }
}

}  // namespace

Pen* stockPen() {
  static Pen pen{0, 0xFF000000u, PS_SOLID, 0, true, true, nullptr};
  return &pen;
}

DeviceContext::~DeviceContext() {
  if (!pen->stock) --pen->selections;
}

HPEN CreatePen(int style, int width, ColorValue color) {
  (void)width;  // every line is one pixel wide
  Pen* pen = penPool().take();
  pen->color = color;
  pen->argb = argbOf(color);
  pen->style = style;
  pen->selections = 0;
  pen->alive = true;
  pen->stock = false;
  pen->nextFree = nullptr;
  return pen;
}

HGDIOBJ SelectObject(HDC hdc, HGDIOBJ object) {
  if (hdc == nullptr || object == nullptr || !object->alive) return nullptr;
  Pen* previous = hdc->pen;
  if (!previous->stock) --previous->selections;
  if (!object->stock) ++object->selections;
  hdc->pen = object;
  return previous;
}

bool MoveToEx(HDC hdc, std::int32_t x, std::int32_t y, GdiPoint* previous) {
  if (hdc == nullptr) return false;
  if (previous != nullptr) *previous = hdc->position;
  hdc->position = GdiPoint{x, y};
  return true;
}

bool LineTo(HDC hdc, std::int32_t x, std::int32_t y) {
  if (hdc == nullptr) return false;
  const GdiPoint from = hdc->position;
  hdc->position = GdiPoint{x, y};
  const Pen& pen = *hdc->pen;
  if (hdc->observer != nullptr) hdc->observer->lineDrawn(LineRecord{from, GdiPoint{x, y}, pen.color, pen.style});
  if (pen.style != PS_SOLID) return true;
  RasterImage& image = hdc->image;
  if (from.x == x) {
    drawVertical(image, x, from.y, y, pen.argb);
  } else if (from.y == y) {
    drawHorizontal(image, y, from.x, x, pen.argb);
  } else {
    drawSlanted(image, from.x, from.y, x, y, pen.argb);
  }
  return true;
}

bool DeleteObject(HGDIOBJ object) {
  if (object == nullptr || object->stock || !object->alive) return false;
  if (object->selections > 0) return false;
  penPool().give(object);
  return true;
}

int livePenCount() { return penPool().live(); }

void setDrawingObserver(HDC hdc, DrawingObserver* observer) {
  if (hdc != nullptr) hdc->observer = observer;
}

}  // namespace orvim::gdi
