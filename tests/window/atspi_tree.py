#!/usr/bin/python3
"""The main window over the accessibility bus (AT-SPI through pyatspi), as a
screen reader reads it: a frame; no decoration; each arrow once; the result
display read-only text that cannot be written; the status line a status bar
with its text; the voice switch a toggle. Exits non-zero on the first fault.
Usage: atspi_tree.py WINDOW_NAME"""

import sys
import time

import pyatspi


def fail(message):
    print("FAIL: " + message, file=sys.stderr)
    sys.exit(1)


def find_window(name):
    for _ in range(50):
        desktop = pyatspi.Registry.getDesktop(0)
        for app in desktop:
            if app is None:
                continue
            for window in app:
                if window is not None and window.name == name:
                    return window
        time.sleep(0.1)
    fail("no window called %r on the accessibility bus" % name)


def text_of(obj):
    text = obj.queryText()
    return text.getText(0, text.characterCount)


def main():
    window = find_window(sys.argv[1])
    if window.getRole() != pyatspi.ROLE_FRAME:
        fail("the main window's role is %s, not frame" % window.getRoleName())
    children = [window.getChildAtIndex(i) for i in range(window.childCount)]
    names = [c.name for c in children]
    for decoration in ("Ring", "Grip line", "Move the window"):
        if decoration in names:
            fail("decoration %r is exposed" % decoration)
    arrows = [n for n in names if n.startswith("slide ")]
    if len(arrows) != 8 or len(set(arrows)) != 8:
        fail("the arrows are exposed as %s" % arrows)

    by_name = {c.name: c for c in children}
    result = by_name.get("Result")
    if result is None:
        fail("no Result display among %s" % names)
    states = result.getState()
    if not states.contains(pyatspi.STATE_READ_ONLY) or states.contains(pyatspi.STATE_EDITABLE):
        fail("the Result display is not read-only")
    shown = text_of(result)
    text = result.queryText()
    line = text.getTextAtOffset(text.caretOffset, pyatspi.TEXT_BOUNDARY_LINE_START)[0]
    if line != shown:
        fail("the Result's line at the caret reads %r, not %r" % (line, shown))
    try:
        result.queryEditableText().insertText(0, "42", 2)
    except NotImplementedError:
        pass
    if text_of(result) != shown:
        fail("inserting through the accessibility bus changed the Result to %r" % text_of(result))

    status = by_name.get("Status")
    if status is None or status.getRole() != pyatspi.ROLE_STATUS_BAR:
        fail("the status line is not a status bar")
    print("status line reads %r" % text_of(status))

    switch = by_name.get("Voice recognition")
    if switch is None:
        fail("no voice switch among %s" % names)
    if switch.getRole() not in (pyatspi.ROLE_TOGGLE_BUTTON, pyatspi.ROLE_CHECK_BOX):
        fail("the voice switch's role is %s" % switch.getRoleName())
    print("voice switch: %s, %s" % (switch.getRoleName(),
                                   "checked" if switch.getState().contains(pyatspi.STATE_CHECKED) else "not checked"))
    print("ok: %d objects in the main window, the Result shows %r" % (len(children), shown))


if __name__ == "__main__":
    main()
