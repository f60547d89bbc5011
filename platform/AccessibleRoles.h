#pragma once
// What assistive technology is told about the controls whose Qt defaults say
// too little or the wrong thing: top-level windows that are frames, not
// fillers; decoration (rings, grip lines, the drag strip, the lit twin of an
// arrow) left out of the tree; text the user reads but never writes (the
// displays, the status line, the date line) offered through the Text
// interface, read-only, so that a screen reader can read it but never change
// it behind the program's back. It does not speak: Announcer does.

#include <QAccessible>
#include <QString>

class QWidget;

namespace orvim {

// Gives the widget this role. A widget so marked also leaves its decoration
// children (hideFromAccessibility) out of its children.
void setAccessibleRole(QWidget* widget, QAccessible::Role role);

// Leaves the widget out of its parent's accessible children. The parent must
// have a role set through setAccessibleRole.
void hideFromAccessibility(QWidget* widget);
bool isHiddenFromAccessibility(const QWidget* widget);

// The widget's "text" property, read through the Text interface and never
// written; its role is the one given, its name its accessible name. Line
// edits keep their selection and cursor, are focusable and read-only.
void makeAccessibleReadOnlyText(QWidget* widget, QAccessible::Role role);

// Forgets an interface Qt made for the object before its accessibility was
// set up, unless isCurrent says it is the right one: the next query makes
// the right one.
void dropStaleAccessibleInterface(QObject* object, bool (*isCurrent)(QAccessibleInterface*));

// Tells assistive technology that the text of such a widget changed from
// oldText to its current text. Nothing is sent when the two are equal, or
// for a widget not made read-only text.
void notifyTextChanged(QWidget* widget, const QString& oldText);

}  // namespace orvim
