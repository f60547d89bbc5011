#pragma once
// The keyboard focus drawn over colours the program does not choose (the
// user's skin): a white ring with a black one inside it, one pixel each, so
// that one of the two stands out from any background by more than 3:1 (every
// colour is at least 4.58:1 from black or from white).

class QPainter;
class QRectF;
class QColor;

namespace orvim {

void paintFocusRing(QPainter& painter, const QRectF& rect, double radius = 0);

// Black or white, whichever stands out more from the colour: the outline
// that keeps text readable over any skin.
QColor contrastingOutline(const QColor& color);

// The relative luminance of a colour, and the contrast ratio of two colours
// (1 to 21), as the usual accessibility measure defines them.
double relativeLuminance(const QColor& color);
double contrastRatio(const QColor& a, const QColor& b);

}  // namespace orvim
