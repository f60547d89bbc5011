#!/usr/bin/env bash
# The voice switch's right-click menu and the training program it starts, in
# the real program, with and without a window manager (openbox): the menu
# stays open after the click until a choice is made, Escape starts nothing,
# choosing "Voice training…" starts the training program, and a second start
# (Ctrl+Shift+V, or the program started again) brings the first training
# window forward instead of opening another.
# Usage: voice_menu_xvfb.sh ORVIM_EXECUTABLE SCREENSHOT_DIR
set -euo pipefail

ORVIM=$1
SHOTS=$2
mkdir -p "$SHOTS"
source "$(dirname "$0")/xvfb_lib.sh"

TRAINER=$(dirname "$ORVIM")/orvim-voice-training
WORK=$(mktemp -d)
export XDG_DATA_HOME=$WORK/data
MODE=bare
WM_PID=""
cleanup() {
  stop_orvim 2>/dev/null || true
  pkill_trainers
  [ -n "$WM_PID" ] && kill "$WM_PID" 2>/dev/null || true
  rm -rf "$WORK"
}
# The training programs this test started, by the pids the windows report.
pkill_trainers() {
  for id in $(training_windows); do
    local pid
    pid=$(xdotool getwindowpid "$id" 2>/dev/null || true)
    [ -n "$pid" ] && kill "$pid" 2>/dev/null || true
  done
  sleep 0.5
}
trap cleanup EXIT
fail() {
  echo "FAIL ($MODE): $*" >&2
  import -window root "$SHOTS/voice-menu-fail-$MODE.png" 2>/dev/null || true
  exit 1
}

training_windows() { xdotool search --onlyvisible --name '^Orvim Voice Training$' 2>/dev/null || true; }
# The visible windows of the calculator's process other than its main
# window: the menu, once it is open.
popup_count() {
  local n=0
  for id in $(xdotool search --onlyvisible --pid "$ORVIM_PID" 2>/dev/null || true); do
    [ "$id" = "$WID" ] || n=$((n + 1))
  done
  echo "$n"
}

# A right click as a person makes it: the button held for a moment, long
# enough for a menu opened on the press to appear under the pointer.
right_click_switch() {
  xdotool mousemove $((WIN_X + 237)) $((WIN_Y + 149))
  sleep 0.2
  xdotool mousedown 3
  sleep 0.3
  # The hand moves a little while the button is down, over where a menu
  # opened on the press has its entry.
  [ "${1:-}" = moving ] && xdotool mousemove_relative 30 10 && sleep 0.2
  xdotool mouseup 3
}

run_scenarios() {
  start_orvim "$ORVIM"
  local before
  before=$(popup_count)

  # A right click opens the menu, which stays open and starts nothing, also
  # when the pointer moved a little while the button was down.
  right_click_switch moving
  sleep 1.5
  [ "$(popup_count)" -gt "$before" ] || fail "the menu was not open 1.5 s after the right click"
  [ -z "$(training_windows)" ] || fail "the right click alone started the training program"
  import -window root "$SHOTS/voice-menu-$MODE.png"
  echo "ok ($MODE): the menu stays open after the click and nothing starts"
  xdotool key Escape
  sleep 2
  [ "$(popup_count)" -eq "$before" ] || fail "Escape did not close the menu"
  [ -z "$(training_windows)" ] || fail "Escape started the training program"
  echo "ok ($MODE): Escape closes the menu and starts nothing"

  # Choosing the entry starts the training program.
  right_click_switch
  sleep 0.8
  xdotool mousemove_relative 30 10
  sleep 0.3
  xdotool click 1
  local trainer=""
  for _ in $(seq 1 100); do
    trainer=$(training_windows | head -1)
    [ -n "$trainer" ] && break
    sleep 0.2
  done
  [ -n "$trainer" ] || fail "choosing \"Voice training…\" started no training window"
  sleep 1
  echo "ok ($MODE): choosing the entry starts the training program"

  # A second start from the calculator, and the program started again by
  # hand, bring that window forward; no other opens.
  xdotool mousemove $((WIN_X + 180)) $((WIN_Y + 250)) click 1
  sleep 0.5
  xdotool key --delay 30 ctrl+shift+v
  sleep 3
  local code=0
  timeout 15 "$TRAINER" >/dev/null 2>&1 || code=$?
  [ "$code" -eq 0 ] || fail "the training program started again ended with $code (124: it kept running)"
  sleep 1
  [ "$(training_windows | wc -l)" -eq 1 ] || fail "$(training_windows | wc -l) training windows are open"
  if [ "$MODE" = openbox ]; then
    local top
    top=$(xprop -root _NET_CLIENT_LIST_STACKING | sed 's/.*# //; s/,//g' | tr ' ' '\n' | tail -1)
    [ "$((top))" -eq "$trainer" ] || fail "the training window is not the top window after the second start"
  fi
  echo "ok ($MODE): a second start leaves one training window, brought forward"
  pkill_trainers
  stop_orvim
}

run_scenarios
MODE=openbox
openbox >/dev/null 2>&1 &
WM_PID=$!
sleep 1
run_scenarios
echo "voice menu test passed"
