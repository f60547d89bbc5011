#!/usr/bin/env bash
# The real program at a desktop without a window manager: a message box opened
# from a tray stays above every window of the program; paste and copy go
# through the real X clipboard; Tab, Enter and the window keys work. Then the
# message box once more under a window manager (openbox).
# Usage: desktop_xvfb.sh ORVIM_EXECUTABLE SCREENSHOT_DIR
set -euo pipefail

ORVIM=$1
SHOTS=$2
mkdir -p "$SHOTS"
source "$(dirname "$0")/xvfb_lib.sh"

fail() {
  echo "FAIL: $*" >&2
  stop_orvim
  exit 1
}

# Where a window stands in the stacking order of the screen's top-level
# windows, as xwininfo lists them: 1 for the top-most. Without a window
# manager these are the program's own windows.
stacking_place() {  # window-id
  local hex
  hex=$(printf '0x%x' "$1")
  xwininfo -root -children | awk '/^ +0x/ {print $1}' | grep -n -x "$hex" | cut -d: -f1
}

# Waits until the window stops moving (a tray slides for a moment).
wait_until_still() {  # window-id
  local before="" now
  for _ in $(seq 1 100); do
    now=$(xdotool getwindowgeometry "$1" 2>/dev/null | tr -d '\n')
    [ -n "$now" ] && [ "$now" = "$before" ] && return 0
    before=$now
    sleep 0.1
  done
}

set_clipboard() {  # text
  printf '%s' "$1" | xclip -selection clipboard
  sleep 0.2
}

set_selection() {  # text: the primary selection, which a middle click pastes
  printf '%s' "$1" | xclip -selection primary
  sleep 0.2
}

# The left tray out, 100 typed into its first box and Enter, then "S": sets
# TRAY and BOX, the tray and the "You sure?" box.
open_save_box_from_tray() {
  click_at 13 154   # the left tray's "out" arrow
  TRAY=$(wait_for_window "^Adjust Skin$" 10)
  [ -n "$TRAY" ] || fail "the left tray did not slide out"
  wait_until_still "$TRAY"
  eval "$(xdotool getwindowgeometry --shell "$TRAY")"
  xdotool mousemove $((X + 256)) $((Y + 44)) click 1   # the box of row 0
  sleep 0.2
  xdotool key --delay 30 ctrl+a
  xdotool type --delay 30 "100"
  xdotool key --delay 30 Return
  sleep 0.3
  click_at 53 32    # "S"
  BOX=$(wait_for_window "^You sure\?$" 10)
  [ -n "$BOX" ] || fail "the \"You sure?\" box did not appear"
  sleep 0.5
}

# Answers the box from the keyboard (Escape is No) and waits for it to close.
answer_no() {
  eval "$(xdotool getwindowgeometry --shell "$BOX")"
  xdotool mousemove $((X + WIDTH / 2)) $((Y + 10))
  xdotool key --delay 30 Escape
  for _ in $(seq 1 50); do
    [ -z "$(xdotool search --onlyvisible --name '^You sure\?$' 2>/dev/null || true)" ] && break
    sleep 0.1
  done
  [ -z "$(xdotool search --onlyvisible --name '^You sure\?$' 2>/dev/null || true)" ] || fail "the box did not close"
}

start_orvim "$ORVIM"
import -window root "$SHOTS/desktop-start.png"

# 1. Without a window manager the "You sure?" box opened right after a tray
#    commit must be the top window, above the main window and the tray.
open_save_box_from_tray
import -window root "$SHOTS/desktop-save-box.png"
box_place=$(stacking_place "$BOX")
main_place=$(stacking_place "$WID")
tray_place=$(stacking_place "$TRAY")
echo "stacking (1 = top): main $main_place, tray $tray_place, box $box_place"
[ -n "$box_place" ] && [ -n "$main_place" ] && [ -n "$tray_place" ] || fail "a window is missing from the stacking order"
[ "$box_place" -lt "$main_place" ] || fail "the message box is below the main window"
[ "$box_place" -lt "$tray_place" ] || fail "the message box is below the tray"
echo "ok: the box stays above the main window and the tray"
title=$(xprop -id "$BOX" _NET_WM_NAME | sed 's/^[^=]*= //')
[ "$title" = '"You sure?"' ] || fail "the box's caption reads $title, expected \"You sure?\""
echo "ok: the box's caption reads $title"

# Answer it from the keyboard; the program goes on.
answer_no
xdotool mousemove $((WIN_X + 180)) $((WIN_Y + 250))
xdotool type --delay 30 "5"
expect_result "5" "the box answered and 5 typed"

# 2. Paste through the X clipboard: Ctrl+V, Shift+Insert, a middle click on
#    the result display (the primary selection); a text that is not one
#    number changes nothing.
xdotool mousemove $((WIN_X + 180)) $((WIN_Y + 250))
xdotool key --delay 30 Delete
set_clipboard "1 234,5"
xdotool key --delay 30 ctrl+v
expect_result "1234.5" "Ctrl+V of \"1 234,5\""
xdotool mousemove $((WIN_X + 180)) $((WIN_Y + 250))
xdotool key --delay 30 Delete
set_clipboard "-7"
xdotool key --delay 30 shift+Insert
expect_result "-7" "Delete, then Shift+Insert of \"-7\""
set_selection "12abc"
xdotool mousemove $((WIN_X + 180)) $((WIN_Y + 75)) click 2
sleep 0.2
expect_result "-7" "a middle click with \"12abc\" selected"
set_clipboard "9"
set_selection "3"
xdotool mousemove $((WIN_X + 180)) $((WIN_Y + 75)) click 2
sleep 0.2
expect_result "-73" "a middle click with \"3\" selected and 9 on the clipboard"

# 3. Ctrl+C with nothing selected copies the result display.
click_at $((3930 / 15 + 36)) $((3555 / 15 + 16))   # "+", which takes the focus
set_clipboard "something else"
xdotool key --delay 30 ctrl+c
sleep 0.2
copied=$(xclip -o -selection clipboard 2>/dev/null || true)
[ "$copied" = "-73" ] || fail "Ctrl+C copied '$copied', expected '-73'"
echo "ok: Ctrl+C with nothing selected copies -73"

# 4. Tab from "+" reaches "4"; Enter presses it; "=" from the keyboard.
xdotool key --delay 30 Tab
sleep 0.2
import -window root "$SHOTS/desktop-tab-focus.png"
xdotool key --delay 30 Return
xdotool type --delay 30 "="
expect_result "-69" "-73 + (Tab to 4, Enter) ="

# 5. Ctrl+T slides the trays out (the three closed ones join the left one),
#    Ctrl+Q ends the program.
xdotool mousemove $((WIN_X + 180)) $((WIN_Y + 250))
xdotool key --delay 30 ctrl+t
for _ in $(seq 1 100); do
  [ "$(xdotool search --onlyvisible --name '^Adjust Skin$' 2>/dev/null | wc -l)" -ge 4 ] && break
  sleep 0.1
done
trays=$(xdotool search --onlyvisible --name '^Adjust Skin$' 2>/dev/null | wc -l)
[ "$trays" -ge 4 ] || fail "Ctrl+T left $trays trays out, expected 4"
sleep 1
import -window root "$SHOTS/desktop-trays.png"
xdotool mousemove $((WIN_X + 180)) $((WIN_Y + 250))
xdotool key --delay 30 ctrl+q
for _ in $(seq 1 50); do
  kill -0 "$ORVIM_PID" 2>/dev/null || break
  sleep 0.1
done
if kill -0 "$ORVIM_PID" 2>/dev/null; then fail "Ctrl+Q did not end the program"; fi
echo "ok: Ctrl+Q ended the program"

# 6. The same box under a window manager, whose own stacking list (bottom to
#    top) must end with the box.
openbox >/dev/null 2>&1 &
WM_PID=$!
sleep 1
start_orvim "$ORVIM"
open_save_box_from_tray
import -window root "$SHOTS/desktop-save-box-wm.png"
stacking=$(xprop -root _NET_CLIENT_LIST_STACKING | sed 's/.*# //; s/,//g')
wm_place() {  # window-id: 1 for the bottom-most
  local id
  echo "$stacking" | tr ' ' '\n' | grep -n -x "$(printf '0x%x' "$1")" | cut -d: -f1
}
echo "window manager stacking (1 = bottom): main $(wm_place "$WID"), tray $(wm_place "$TRAY"), box $(wm_place "$BOX")"
[ "$(wm_place "$BOX")" -gt "$(wm_place "$WID")" ] || fail "under a window manager the box is below the main window"
[ "$(wm_place "$BOX")" -gt "$(wm_place "$TRAY")" ] || fail "under a window manager the box is below the tray"
echo "ok: under a window manager too the box stays on top"
answer_no
stop_orvim
kill "$WM_PID" 2>/dev/null || true
wait "$WM_PID" 2>/dev/null || true
echo "desktop test passed"
