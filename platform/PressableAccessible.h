#pragma once
// Accessibility for the controls that act on a click but are no buttons (the
// clickable labels and the arrow images): assistive technology sees them as
// buttons with a press action, which runs the control's press() slot exactly
// as a click does.

class QObject;

namespace orvim {

// Marks a widget as such a control. It must have a press() slot; call before
// anything asks for the widget's accessible interface.
void makeAccessiblePressable(QObject* widget);

// Makes such a control a toggle (a check box to assistive technology) whose
// checked state is the one given, and tells assistive technology when that
// state changes.
void setAccessibleChecked(QObject* widget, bool checked);

}  // namespace orvim
