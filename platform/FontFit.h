#pragma once
// Fitting a line of text into a given width by making its font smaller: half
// a point at a time, from the font's own size down to a readable floor.

#include <QFont>
#include <QString>

class QPaintDevice;

namespace orvim {

struct FittedFont {
  QFont font;
  bool fits = true;  // false: even the floor size is wider than the room
};

// The smallest point size a fitted text gets; below it text becomes hard to read.
inline constexpr double kReadableFloorPoints = 6.0;

// The largest size of font, stepping down by half points from its own size
// to floorPoints, at which text is at most room pixels wide on device. The
// font comes back untouched, after a single measurement, when the text
// already fits; at the floor size, with fits false, when nothing does.
FittedFont fitFontToWidth(const QFont& font, const QString& text, int room, const QPaintDevice* device,
                          double floorPoints = kReadableFloorPoints);

}  // namespace orvim
