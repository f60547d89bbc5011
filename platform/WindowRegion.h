#pragma once
// Window regions: a rectangle with corners rounded by an ellipse, given to a
// window or control so that it is drawn and receives the mouse only inside
// it. A top-level window's region is its shape on the screen: clicks in the
// cut-away corners reach whatever lies beneath.

#include <QRegion>

class QWidget;

namespace orvim {

// The rectangle from (left, top) up to but not including (right, bottom), its
// corners rounded by an ellipse width x height pixels, in pixels.
QRegion CreateRoundRectRgn(int left, int top, int right, int bottom, int width, int height);

// From now on the element is drawn and clicked only inside the region; it is
// redrawn at once when asked. A top-level window's region becomes its shape
// in the window system; a child control is clipped by the toolkit (giving
// each control a native window of its own would cost about half a plain
// window's start-up time).
void SetWindowRgn(QWidget* element, const QRegion& region, bool redraw);

}  // namespace orvim
