#!/usr/bin/env bash
# The trays beside the real window, with and without a window manager
# (openbox): after trays went out and in and the window was dragged by its
# grip, with trays out while the window moves (by the grip and by the window
# manager's Alt+drag), with a move during a slide and with a second Ctrl+T,
# every tray slides out beside the window and back in.
# Usage: trays_wm_xvfb.sh ORVIM_EXECUTABLE SCREENSHOT_DIR
set -euo pipefail

ORVIM=$1
SHOTS=$2
mkdir -p "$SHOTS"
# Room on every side of the window at (659, 407), where the trial had it.
export ORVIM_XVFB_SCREEN=${ORVIM_XVFB_SCREEN:-1600x1200x24}
source "$(dirname "$0")/xvfb_lib.sh"

MODE=bare
fail() {
  echo "FAIL ($MODE): $*" >&2
  import -window root "$SHOTS/trays-wm-fail-$MODE.png" 2>/dev/null || true
  stop_orvim
  exit 1
}

# The trays' windows, whatever their stacking.
tray_ids() { xdotool search --onlyvisible --name '^Adjust Skin$' 2>/dev/null || true; }

# Waits until no tray has moved for half a second.
wait_trays_still() {
  local before="" now
  for _ in $(seq 1 100); do
    now=$(for id in $(tray_ids); do xdotool getwindowgeometry "$id" 2>/dev/null; done | tr -d '\n')
    [ "$now" = "$before" ] && return 0
    before=$now
    sleep 0.5
  done
}

# Checks that four trays are out, each beside the side of the main window it
# belongs to: the right one over the right edge at the height of the keypad
# top, the left one over the left edge, the bottom one below, the top one
# above, each overlapping the window by a few pixels.
expect_trays_beside() {  # what
  locate_main_window
  eval "$(xdotool getwindowgeometry --shell "$WID")"
  local W=$WIDTH H=$HEIGHT found=0 right=0 left=0 bottom=0 top=0
  for id in $(tray_ids); do
    eval "$(xdotool getwindowgeometry --shell "$id")"
    found=$((found + 1))
    local dx=$((X - WIN_X)) dy=$((Y - WIN_Y))
    if [ "$dy" -ge 35 ] && [ "$dy" -le 45 ] && [ "$dx" -ge $((W - 20)) ] && [ "$dx" -le "$W" ]; then
      right=1
    elif [ "$dy" -ge 35 ] && [ "$dy" -le 45 ] && [ $((dx + WIDTH)) -ge 0 ] && [ $((dx + WIDTH)) -le 20 ]; then
      left=1
    elif [ "$dx" -ge 25 ] && [ "$dx" -le 35 ] && [ "$dy" -ge $((H - 20)) ] && [ "$dy" -le "$H" ]; then
      bottom=1
    elif [ "$dx" -ge 25 ] && [ "$dx" -le 35 ] && [ $((dy + HEIGHT)) -ge 0 ] && [ $((dy + HEIGHT)) -le 20 ]; then
      top=1
    else
      echo "  a tray at ($X, $Y) ${WIDTH}x${HEIGHT}, the window at ($WIN_X, $WIN_Y) ${W}x${H}" >&2
    fi
  done
  [ "$found" -eq 4 ] && [ $((right + left + bottom + top)) -eq 4 ] ||
    fail "$1: $found trays out, beside right $right, left $left, bottom $bottom, top $top"
  echo "ok ($MODE): $1: the four trays stand beside the window at ($WIN_X, $WIN_Y)"
}

expect_trays_in() {  # what
  [ -z "$(tray_ids)" ] || fail "$1: $(tray_ids | wc -l) trays still showing"
  echo "ok ($MODE): $1: every tray is in"
}

ctrl_t() {
  xdotool mousemove $((WIN_X + 180)) $((WIN_Y + 250))
  xdotool key --delay 30 ctrl+t
}

# Drags the window by its grip lines to put its corner at (x, y).
drag_by_grip() {  # x y
  locate_main_window
  xdotool mousemove $((WIN_X + 150)) $((WIN_Y + 30)) mousedown 1
  sleep 0.2
  xdotool mousemove $((WIN_X + 160)) $((WIN_Y + 40))
  sleep 0.1
  xdotool mousemove $(($1 + 150)) $(($2 + 30))
  sleep 0.3
  xdotool mouseup 1
  sleep 0.5
  locate_main_window
}

# The window manager's own move: Alt and a drag anywhere on the window.
alt_drag() {  # x y
  locate_main_window
  xdotool mousemove $((WIN_X + 180)) $((WIN_Y + 250))
  xdotool keydown alt mousedown 1
  sleep 0.2
  xdotool mousemove $((WIN_X + 190)) $((WIN_Y + 260))
  sleep 0.1
  xdotool mousemove $(($1 + 180)) $(($2 + 250))
  sleep 0.3
  xdotool mouseup 1 keyup alt
  sleep 0.5
  locate_main_window
}

run_scenarios() {
  start_orvim "$ORVIM"

  # Out and in, a drag by the grip, then out: the trial's sequence.
  ctrl_t; wait_trays_still; expect_trays_beside "the first Ctrl+T"
  ctrl_t; wait_trays_still; expect_trays_in "the second Ctrl+T"
  drag_by_grip 659 407
  ctrl_t; wait_trays_still; expect_trays_beside "out and in, a grip drag to (659, 407), then Ctrl+T"
  import -window root "$SHOTS/trays-wm-$MODE-after-drag.png"
  ctrl_t; wait_trays_still; expect_trays_in "Ctrl+T at (659, 407)"
  drag_by_grip 300 250
  ctrl_t; wait_trays_still; expect_trays_beside "a grip drag back to (300, 250), then Ctrl+T"

  # Out while the window moves: by the grip, then (with a window manager)
  # by Alt+drag.
  drag_by_grip 330 290
  wait_trays_still; expect_trays_beside "trays out during a grip drag"
  if [ "$MODE" = openbox ]; then
    alt_drag 310 270
    wait_trays_still; expect_trays_beside "trays out during an Alt+drag"
  fi
  ctrl_t; wait_trays_still; expect_trays_in "Ctrl+T after the moves"

  # A move during a slide: the window dragged while the trays slide out.
  ctrl_t
  sleep 0.3
  drag_by_grip 340 300
  wait_trays_still; expect_trays_beside "a grip drag during the slide out"
  ctrl_t
  sleep 0.3
  drag_by_grip 320 280
  wait_trays_still; expect_trays_in "a grip drag during the slide in"
  if [ "$MODE" = openbox ]; then
    ctrl_t
    sleep 0.3
    alt_drag 300 260
    wait_trays_still; expect_trays_beside "an Alt+drag during the slide out"
    ctrl_t; wait_trays_still; expect_trays_in "Ctrl+T after it"
  fi
  ctrl_t; wait_trays_still; expect_trays_beside "Ctrl+T once more"
  import -window root "$SHOTS/trays-wm-$MODE-end.png"
  stop_orvim
}

run_scenarios
MODE=openbox
openbox >/dev/null 2>&1 &
WM_PID=$!
sleep 1
run_scenarios
kill "$WM_PID" 2>/dev/null || true
wait "$WM_PID" 2>/dev/null || true
echo "trays test passed"
