#!/usr/bin/env bash
# The real program's shape and drag strip in a real X server: the window's
# rounded corners read back from the X server (which window the pointer is
# over), a click in a button's cut-away corner that does not reach it, a drag
# by the strip that moves the window, and the window at 15 and 12 twips per
# pixel (96 and 120 dpi), and the drag again under a window manager. Screenshots go to the given folder.
# Usage: shape_xvfb.sh ORVIM_EXECUTABLE SCREENSHOT_DIR
set -euo pipefail

# Re-runs this script inside its own X server, then gives the helpers.

ORVIM=$1
SHOTS=$2
mkdir -p "$SHOTS"
source "$(dirname "$0")/xvfb_lib.sh"

fail() { echo "FAIL: $*" >&2; stop_orvim; exit 1; }

# Presses on the drag strip, moves the mouse by 60,30 in six steps, releases.
# The pauses give the window manager time to take the move over on a busy
# machine before the first step and to see the last one before the release.
drag_strip() {
  xdotool mousemove $((WIN_X + 150)) $((WIN_Y + 30)) mousedown 1
  sleep 0.3
  for _ in 1 2 3 4 5 6; do xdotool mousemove_relative -- 10 5; sleep 0.05; done
  sleep 0.3
  xdotool mouseup 1
}

window_under() {  # x y relative to the window -> id of the top-level X window there
  xdotool mousemove $((WIN_X + $1)) $((WIN_Y + $2))
  sleep 0.05
  eval "$(xdotool getmouselocation --shell)"
  echo "$WINDOW"
}

expect_window() {  # x y expected(in|out) what
  local got
  got=$(window_under "$1" "$2")
  if [ "$3" = in ] && [ "$got" != "$WID" ]; then fail "$4: pointer not over the window ($got)"; fi
  if [ "$3" = out ] && [ "$got" = "$WID" ]; then fail "$4: pointer over the window where it is cut away"; fi
  echo "ok: $4"
}

# --- 15 twips per pixel ---
start_orvim "$ORVIM"
eval "$(xdotool getwindowgeometry --shell "$WID")"
[ "$WIDTH" = 360 ] && [ "$HEIGHT" = 459 ] || fail "window is ${WIDTH}x${HEIGHT}, expected 360x459"
echo "ok: 360 x 459 at 96 dpi"
expect_window 1 1 out "top-left corner cut away"
expect_window 358 457 out "bottom-right corner cut away"
expect_window 8 8 out "corner ellipse reaches 8,8"
expect_window 180 1 in "top edge centre inside"
expect_window 1 230 in "left edge middle inside"
expect_window 20 20 in "inside the rounding"
# Along the four corner arcs (99 x 99 ellipses), at 45 degrees, 2 pixels
# inside the arc and 2 pixels beyond it.
expect_window 15 15 in "inside the top-left arc"
expect_window 13 13 out "beyond the top-left arc"
expect_window 344 15 in "inside the top-right arc"
expect_window 346 13 out "beyond the top-right arc"
expect_window 15 443 in "inside the bottom-left arc"
expect_window 13 445 out "beyond the bottom-left arc"
expect_window 344 443 in "inside the bottom-right arc"
expect_window 346 445 out "beyond the bottom-right arc"
import -window root "$SHOTS/shape-96dpi.png"

# A button's region starts one pixel in: its top-left pixel is cut away, so a
# click there does not reach "AC" (at 22,157 px).
click_at 58 293          # centre of "4" (330, 4155 twips)
expect_result "4" "click on 4"
click_at 22 157          # the top-left pixel of AC: outside its region
expect_result "4" "click in the cut-away corner of AC"
click_at 58 277          # the middle of the top pixel row of "4": outside its region
expect_result "4" "click on the top pixel row of 4"
click_at 58 278          # the middle of the region's first row
expect_result "44" "click on the second pixel row of 4"
click_at 58 173          # centre of AC
expect_result "0" "click inside AC"

# Dragging by the strip moves the window.
drag_strip
sleep 0.3
eval "$(xdotool getwindowgeometry --shell "$WID")"
[ "$X" = $((WIN_X + 60)) ] && [ "$Y" = $((WIN_Y + 30)) ] || fail "drag moved the window to $X,$Y from $WIN_X,$WIN_Y"
echo "ok: the strip drags the window by 60,30"
WIN_X=$X
WIN_Y=$Y
# A press elsewhere starts no move.
xdotool mousemove $((WIN_X + 180)) $((WIN_Y + 420)) mousedown 1 mousemove_relative -- 40 40 mouseup 1
sleep 0.3
eval "$(xdotool getwindowgeometry --shell "$WID")"
[ "$X" = "$WIN_X" ] && [ "$Y" = "$WIN_Y" ] || fail "a press on the window surface moved it"
echo "ok: a press off the strip moves nothing"
stop_orvim

# --- 12 twips per pixel (125%) ---
export QT_FONT_DPI=120
start_orvim "$ORVIM"
eval "$(xdotool getwindowgeometry --shell "$WID")"
[ "$WIDTH" = 450 ] && [ "$HEIGHT" = 574 ] || fail "window is ${WIDTH}x${HEIGHT} at 120 dpi, expected 450x574"
echo "ok: 450 x 574 at 120 dpi"
expect_window 1 1 out "top-left corner cut away at 120 dpi"
expect_window 225 1 in "top edge centre inside at 120 dpi"
expect_window 15 15 in "inside the top-left arc at 120 dpi"
expect_window 13 13 out "beyond the top-left arc at 120 dpi"
expect_window 434 558 in "inside the bottom-right arc at 120 dpi"
expect_window 436 560 out "beyond the bottom-right arc at 120 dpi"
import -window root "$SHOTS/shape-120dpi.png"
stop_orvim
unset QT_FONT_DPI

# --- 12 twips per pixel handed in at start-up, on the 96 dpi screen ---
ORVIM_TWIPS_PER_PIXEL=12 start_orvim "$ORVIM"
eval "$(xdotool getwindowgeometry --shell "$WID")"
[ "$WIDTH" = 450 ] && [ "$HEIGHT" = 574 ] || fail "window is ${WIDTH}x${HEIGHT} with ORVIM_TWIPS_PER_PIXEL=12, expected 450x574"
echo "ok: 450 x 574 with ORVIM_TWIPS_PER_PIXEL=12"
stop_orvim

# --- under a window manager, the drag is the window manager's own move ---
openbox >/dev/null 2>&1 &
WM_PID=$!
sleep 1
start_orvim "$ORVIM"
drag_strip
sleep 0.5
eval "$(xdotool getwindowgeometry --shell "$WID")"
[ "$X" = $((WIN_X + 60)) ] && [ "$Y" = $((WIN_Y + 30)) ] || fail "window-manager drag moved the window to $X,$Y from $WIN_X,$WIN_Y"
echo "ok: under a window manager the strip drags the window by 60,30"
stop_orvim
kill "$WM_PID" 2>/dev/null || true
echo "shape test passed"
