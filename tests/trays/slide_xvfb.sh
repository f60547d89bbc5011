#!/usr/bin/env bash
# The real program in a real X server: slide every tray out and back in with
# xdotool clicks on its arrows, check that each tray docks where it belongs
# and is gone afterwards, take screenshots mid-slide and docked, and print how
# long each slide took (click to docked, click to hidden), measured by polling
# the window system.
# Usage: slide_xvfb.sh ORVIM_EXECUTABLE SCREENSHOT_DIR
set -euo pipefail

# Re-runs this script inside its own X server, then gives the helpers.

ORVIM=$1
SHOTS=$2
mkdir -p "$SHOTS"
source "$(dirname "$0")/../window/xvfb_lib.sh"

now_ms() { echo $(( $(date +%s%N) / 1000000 )); }

visible_trays() { xdotool search --onlyvisible --name "^Adjust Skin$" 2>/dev/null | sort || true; }

# Twips of an arrow's rectangle -> its centre pixel, relative to the window.
arrow_x() { echo $(( ($1 + $2 / 2) / 15 )); }
arrow_y() { echo $(( ($1 + $2 / 2) / 15 )); }

press() {  # left top width height (twips of the arrow)
  xdotool mousemove $((WIN_X + $(arrow_x "$1" "$3"))) $((WIN_Y + $(arrow_y "$2" "$4"))) click 1
}

# Waits until a newly visible tray stands at x y (absolute pixels); sets TRAY.
wait_docked() {  # x y before-list
  local deadline=$(( $(now_ms) + 10000 ))
  TRAY=""
  while [ "$(now_ms)" -lt "$deadline" ]; do
    if [ -z "$TRAY" ]; then
      TRAY=$(comm -13 <(echo "$3") <(visible_trays) | head -1)
    fi
    if [ -n "$TRAY" ]; then
      eval "$(xdotool getwindowgeometry --shell "$TRAY")"
      if [ "$X" -eq "$1" ] && [ "$Y" -eq "$2" ]; then return 0; fi
    fi
    sleep 0.005
  done
  echo "FAIL: no tray docked at $1,$2 (last seen ${X:-?},${Y:-?})" >&2
  stop_orvim
  exit 1
}

wait_hidden() {  # window id
  local deadline=$(( $(now_ms) + 10000 ))
  while [ "$(now_ms)" -lt "$deadline" ]; do
    if ! visible_trays | grep -qx "$1"; then return 0; fi
    sleep 0.005
  done
  echo "FAIL: tray $1 still visible after its slide in" >&2
  stop_orvim
  exit 1
}

start_orvim "$ORVIM"
import -window root "$SHOTS/trays-start.png"

# name, Out arrow, In arrow (left top width height, twips), docked corner
# relative to the main window (pixels): right L + W - 180, T + 600; left
# L - (4305 - 100), T + 600; bottom L + 450, T + H - 100; top L + 450,
# T - 2025 + 100.
slide() {  # name outL outT outW outH inL inT inW inH dockX dockY shots(yes/no) mid-delay
  local name=$1 before start
  before=$(visible_trays)
  start=$(now_ms)
  press "$2" "$3" "$4" "$5"
  if [ "${12}" = yes ]; then
    sleep "${13}"
    import -window root "$SHOTS/$name-out-mid.png"
  fi
  wait_docked $((WIN_X + ${10})) $((WIN_Y + ${11})) "$before"
  local out_ms=$(( $(now_ms) - start ))
  sleep 0.3
  [ "${12}" = yes ] && import -window root "$SHOTS/$name-docked.png"
  start=$(now_ms)
  press "$6" "$7" "$8" "$9"
  if [ "${12}" = yes ]; then
    sleep "${13}"
    import -window root "$SHOTS/$name-in-mid.png"
  fi
  wait_hidden "$TRAY"
  local in_ms=$(( $(now_ms) - start ))
  if [ "${12}" = no ]; then
    echo "slide_ms tray=$name out=$out_ms in=$in_ms"
  else
    echo "ok: $name tray docked at ${10},${11} and slid back in"
  fi
  sleep 0.3
}

run_all() {  # shots
  slide right 5160 2160 165 300 5160 2400 165 300 348 40 "$1" 0.3
  slide left 120 2160 165 300 120 2400 165 300 -280 40 "$1" 0.3
  slide bottom 2445 6600 300 165 2685 6600 300 165 30 452 "$1" 0.2
  slide top 2685 120 300 165 2445 120 300 165 30 -128 "$1" 0.1
}

run_all yes
# Timing pass without screenshots in the way.
run_all no

# "T" opens all four at once; a screenshot shows them docked together.
before=$(visible_trays)
xdotool mousemove $((WIN_X + 28)) $((WIN_Y + 32)) click 1
deadline=$(( $(now_ms) + 15000 ))
while [ "$(visible_trays | wc -l)" -lt 4 ] && [ "$(now_ms)" -lt "$deadline" ]; do sleep 0.05; done
sleep 1.5
import -window root "$SHOTS/toggle-all-open.png"
if [ "$(visible_trays | wc -l)" -ne 4 ]; then
  echo "FAIL: T did not open all four trays" >&2
  stop_orvim
  exit 1
fi
echo "ok: T opened all four trays"

# An edit in the right tray: 255 typed into its first box and Enter turns stop
# 0 (the main window's left edge) red 255, green and blue staying 150.
pixel_at() {  # absolute x y -> "r,g,b"
  import -window root -crop "1x1+$1+$2" -depth 8 txt:- | sed -n 's/.*srgb(\([0-9]*,[0-9]*,[0-9]*\)).*/\1/p'
}
xdotool mousemove $((WIN_X + 348 + 272)) $((WIN_Y + 40 + 44)) click 1
sleep 0.3
xdotool key --delay 30 ctrl+a
xdotool type --delay 30 "255"
xdotool key --delay 30 Return
sleep 0.5
import -window root "$SHOTS/right-tray-red-255.png"
# Two pixels in from the edge the blend towards stop 1 has begun (252,148,148).
edge=$(pixel_at $((WIN_X + 2)) $((WIN_Y + 230)))
IFS=, read -r red green blue <<<"$edge"
if [ -z "$edge" ] || [ "$red" -lt 245 ] || [ "$green" -lt 140 ] || [ "$green" -gt 150 ] || [ "$blue" -lt 140 ] || [ "$blue" -gt 150 ]; then
  echo "FAIL: after 255 in the right tray the main window's left edge is '$edge', expected about 255,150,150" >&2
  stop_orvim
  exit 1
fi
echo "ok: 255 in the right tray repainted the main window's left edge ($edge)"

stop_orvim
echo "tray slide test passed"
