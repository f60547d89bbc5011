#!/usr/bin/env bash
# The real program's mouse in a real X server: an arrow lit by the mouse
# stays lit while the mouse moves on over a keypad button (also with the
# middle or right mouse button held there, or the left one pressed on the
# button before) or a display, and rests once the mouse moves over the
# window's own surface, read from the arrow's colour on the screen; and the
# drag strip moves the window when it is pressed with the middle or the right
# mouse button, without and with a window manager.
# Usage: mouse_xvfb.sh ORVIM_EXECUTABLE SCREENSHOT_DIR
set -euo pipefail

ORVIM=$1
SHOTS=$2
mkdir -p "$SHOTS"
source "$(dirname "$0")/xvfb_lib.sh"

fail() {
  echo "FAIL: $*" >&2
  import -window root "$SHOTS/mouse-fail.png" 2>/dev/null || true
  stop_orvim
  exit 1
}

# The right tray's Out arrow (5160, 2160 twips, 11 x 20 pixels, pointing
# right): its middle, and a pixel inside its triangle.
ARROW_X=349
ARROW_Y=154
INK_X=347
INK_Y=154

# The colour of the arrow as the screen shows it: lit (light green, 132 255 0)
# or resting (dark green, 0 132 0).
arrow_state() {
  local colour
  colour=$(import -window root -crop "1x1+$((WIN_X + INK_X))+$((WIN_Y + INK_Y))" -depth 8 txt:- | grep -o '#[0-9A-F]\{6\}' | head -1)
  case "$colour" in
    "#84FF00") echo lit ;;
    "#008400") echo resting ;;
    *) echo "$colour" ;;
  esac
}

expect_arrow() {  # lit|resting what
  local got
  sleep 0.2
  got=$(arrow_state)
  [ "$got" = "$1" ] || fail "$2: the arrow is $got, expected $1"
  echo "ok: $2: the arrow is $1"
}

light_arrow() {
  xdotool mousemove $((WIN_X + ARROW_X)) $((WIN_Y + ARROW_Y))
  expect_arrow lit "the mouse over the arrow"
}

# Presses a mouse button at x y of the window, moves a few pixels with it
# held, checks the arrow, and releases.
expect_arrow_with_held() {  # button x y lit|resting what
  xdotool mousemove $((WIN_X + $2)) $((WIN_Y + $3)) mousedown "$1"
  sleep 0.1
  xdotool mousemove_relative -- 2 1
  sleep 0.05
  xdotool mousemove_relative -- 1 1
  expect_arrow "$4" "$5"
  xdotool mouseup "$1"
  sleep 0.1
}

# Presses the given mouse button on the drag strip, moves the mouse by 60,30
# in six steps, releases, and checks that the window moved along.
expect_drag() {  # button what
  local X Y
  locate_main_window
  xdotool mousemove $((WIN_X + 150)) $((WIN_Y + 30)) mousedown "$1"
  sleep 0.3
  for _ in 1 2 3 4 5 6; do xdotool mousemove_relative -- 10 5; sleep 0.05; done
  sleep 0.3
  xdotool mouseup "$1"
  sleep 0.3
  eval "$(xdotool getwindowgeometry --shell "$WID")"
  [ "$X" = $((WIN_X + 60)) ] && [ "$Y" = $((WIN_Y + 30)) ] || fail "$2 moved the window to $X,$Y from $WIN_X,$WIN_Y"
  echo "ok: $2 drags the window by 60,30"
}

start_orvim "$ORVIM"
expect_arrow resting "after start-up"

light_arrow
xdotool mousemove $((WIN_X + 138)) $((WIN_Y + 253))   # the middle of "8"
expect_arrow lit "the mouse moved on over a keypad button"
expect_arrow_with_held 3 138 253 lit "the right mouse button held over a keypad button"
light_arrow
expect_arrow_with_held 2 138 253 lit "the middle mouse button held over a keypad button"
light_arrow
xdotool mousemove $((WIN_X + 138)) $((WIN_Y + 253)) mousedown 1
sleep 0.1
xdotool mousemove $((WIN_X + 218)) $((WIN_Y + 253))   # on to the middle of "9"
sleep 0.05
xdotool mousemove_relative -- 1 1
expect_arrow lit "the left mouse button pressed on a keypad button and held over the next"
xdotool mouseup 1
light_arrow
xdotool mousemove $((WIN_X + 178)) $((WIN_Y + 75))    # the result display
expect_arrow lit "the mouse moved on over the result display"
import -window root "$SHOTS/mouse-lit.png"
xdotool mousemove $((WIN_X + 10)) $((WIN_Y + 250))    # the window's own surface
expect_arrow resting "the mouse moved on over the window's surface"
expect_result "0" "presses with the middle and right mouse buttons and a press released off its button"

expect_drag 2 "the middle mouse button on the strip"
expect_drag 3 "the right mouse button on the strip"
stop_orvim

openbox >/dev/null 2>&1 &
WM_PID=$!
sleep 1
start_orvim "$ORVIM"
expect_drag 2 "under a window manager, the middle mouse button on the strip"
expect_drag 3 "under a window manager, the right mouse button on the strip"
stop_orvim
kill "$WM_PID" 2>/dev/null || true
echo "mouse test passed"
