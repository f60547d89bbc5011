#!/usr/bin/env bash
# What a person who cannot see the window hears: the real program and the
# desktop's screen reader (Orca, speech switched off, its debug log kept) on
# an accessibility bus of the test's own in a real X server. Types 5 + 3 =
# on the keyboard and reads the screen reader's SPEECH OUTPUT lines: the
# result must be spoken, once. Then the tree as assistive technology sees it
# (tests/window/atspi_tree.py over pyatspi). Last, "five plus three equals"
# spoken into the microphone: the result, then what was heard.
# Usage: screen_reader_xvfb.sh ORVIM_EXECUTABLE REPO_DIR SCREENSHOT_DIR
set -euo pipefail

ORVIM=$1
REPO=$2
SHOTS=$3
mkdir -p "$SHOTS"
source "$(dirname "$0")/xvfb_lib.sh"
HERE=$(cd "$(dirname "$0")" && pwd)

for tool in orca dbus-launch /usr/libexec/at-spi-bus-launcher; do
  if ! command -v "$tool" >/dev/null 2>&1; then
    echo "FAIL: $tool is missing (tools/setup.sh installs it)" >&2
    exit 1
  fi
done

WORK=$(mktemp -d)
ORCA_PID=""
BUS_PID=""
WM_PID=""
cleanup() {
  stop_orvim 2>/dev/null || true
  for pid in $ORCA_PID $BUS_PID ${WM_PID:-}; do
    kill "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
  done
  if [ -n "${DBUS_SESSION_BUS_PID:-}" ]; then kill "$DBUS_SESSION_BUS_PID" 2>/dev/null || true; fi
  if [ -n "${KEEP_WORK:-}" ]; then cp "$ORCA_LOG" "$KEEP_WORK"; fi
  rm -rf "$WORK"
}
trap cleanup EXIT

# A session bus and an accessibility bus of the test's own, with assistive
# technology switched on for every toolkit that asks.
export HOME=$WORK/home XDG_RUNTIME_DIR=$WORK/runtime XDG_DATA_HOME=$WORK/data
mkdir -p "$HOME" "$XDG_RUNTIME_DIR" "$XDG_DATA_HOME"
chmod 700 "$XDG_RUNTIME_DIR"
eval "$(dbus-launch --sh-syntax)"
/usr/libexec/at-spi-bus-launcher --launch-immediately >"$WORK/bus.log" 2>&1 &
BUS_PID=$!
for _ in $(seq 1 50); do
  dbus-send --session --print-reply --dest=org.a11y.Bus /org/a11y/bus org.a11y.Bus.GetAddress >/dev/null 2>&1 && break
  sleep 0.1
done
dbus-send --session --type=method_call --dest=org.a11y.Bus /org/a11y/bus org.freedesktop.DBus.Properties.Set \
  string:org.a11y.Status string:IsEnabled variant:boolean:true >/dev/null 2>&1 || true
export QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 QT_ACCESSIBILITY=1 NO_AT_BRIDGE=0

ORCA_LOG=$WORK/orca.log
orca --replace -d speech -d braille -u "$WORK/orca-prefs" --debug-file "$ORCA_LOG" >"$WORK/orca.out" 2>&1 &
ORCA_PID=$!
for _ in $(seq 1 100); do
  grep -q "ORCA: Orca is ready\|Orca is ready\|initialized" "$ORCA_LOG" 2>/dev/null && break
  sleep 0.1
done
if ! kill -0 "$ORCA_PID" 2>/dev/null; then
  echo "FAIL: Orca did not start" >&2
  tail -n 20 "$WORK/orca.out" >&2
  exit 1
fi

# A window manager, so that Tab can move the focus between the program's
# windows as on a desktop.
openbox >/dev/null 2>&1 &
WM_PID=$!
sleep 1
start_orvim "$ORVIM"
xdotool mousemove $((WIN_X + 180)) $((WIN_Y + 75)) click 1
sleep 2
import -window root "$SHOTS/screen-reader-start.png"

spoken() {  # what Orca spoke since the mark, one utterance a line, without
             # the closing pause ("8." is "8")
  sed -n "$(( $1 + 1 )),\$p" "$ORCA_LOG" | grep -o "SPEECH OUTPUT: '[^']*'" |
    sed "s/^SPEECH OUTPUT: '//; s/'\$//; s/[. ]*\$//" || true
}
# Waits until Orca said a line matching the pattern since the mark (at most
# the given seconds), then a little longer for anything that follows.
wait_spoken() {  # mark pattern seconds
  for _ in $(seq 1 $(( $3 * 10 ))); do
    spoken "$1" | grep -qx "$2" && break
    sleep 0.1
  done
  sleep 1
}
# What Orca said after it echoed the "=" key.
after_equals() { sed -n '/^equals$/,$p' | sed 1d; }
mark() { wc -l <"$ORCA_LOG"; }
# Orca still running; once, under a heavy load, it ended itself mid-test
# (killed by its own hang guard), which must not pass for a silent program.
require_orca() {
  if ! kill -0 "$ORCA_PID" 2>/dev/null; then
    echo "FAIL: Orca ended during the test; its log ends:" >&2
    tail -n 5 "$ORCA_LOG" >&2
    exit 1
  fi
}

# 5 + 3 = typed: the key echo, then the result, said once.
require_orca
before=$(mark)
xdotool type --delay 250 "5+3="
wait_spoken "$before" "8" 10
said=$(spoken "$before")
echo "Orca said after 5+3=:"
sed 's/^/  /' <<<"$said"
count=$(grep -cx "8" <<<"$said" || true)
if [ "$count" -ne 1 ] || [ "$(after_equals <<<"$said")" != "8" ]; then
  echo "FAIL: the result 8 was spoken $count times, expected once after equals" >&2
  exit 1
fi
echo "ok: the result is spoken once"

# A failed calculation: whatever the result display shows is spoken first
# (then what the status line says went wrong).
require_orca
before=$(mark)
xdotool type --delay 250 "1/0="
for _ in $(seq 1 100); do
  [ -n "$(spoken "$before" | after_equals)" ] && break
  sleep 0.1
done
sleep 1
said=$(spoken "$before")
shown=$(result_text)
echo "Orca said after 1/0= (the display shows '$shown'):"
sed 's/^/  /' <<<"$said"
first=$(after_equals <<<"$said" | head -1)
if [ "${first%%.*}" != "$shown" ]; then
  echo "FAIL: after 1/0= the shown '$shown' was not spoken" >&2
  exit 1
fi
echo "ok: the display after a failure is spoken"

# Ctrl+T: the trays sliding out are announced.
require_orca
before=$(mark)
xdotool key --delay 100 ctrl+t
wait_spoken "$before" "Skin trays out" 20
said=$(spoken "$before")
if ! grep -q "Skin trays out" <<<"$said"; then
  echo "FAIL: Ctrl+T was not announced; Orca said:" >&2
  sed 's/^/  /' <<<"$said" >&2
  exit 1
fi
echo "ok: the trays are announced"
import -window root "$SHOTS/screen-reader-trays.png"

# From the result display, Shift+Tab goes into the last open tray, the top
# one, to the box of its last row; Orca reads where the focus landed.
require_orca
before=$(mark)
xdotool key --delay 200 shift+Tab
wait_spoken "$before" ".*blue value.*" 10
said=$(spoken "$before")
echo "Orca said after Shift+Tab:"
sed 's/^/  /' <<<"$said"
if ! grep -q "blue value" <<<"$said"; then
  echo "FAIL: Shift+Tab from the result display did not reach the top tray's blue box" >&2
  exit 1
fi
echo "ok: the keyboard reaches a tray"
import -window root "$SHOTS/screen-reader-tray-focus.png"

# The tree, as a screen reader reads it.
if /usr/bin/python3 -c "import pyatspi" 2>/dev/null; then
  /usr/bin/python3 "$HERE/atspi_tree.py" "Voice-Driven Calculator"
else
  echo "FAIL: pyatspi is missing (tools/setup.sh installs python3-pyatspi)" >&2
  exit 1
fi

stop_orvim

# By voice: nothing echoes a key, so the result and what was heard are all
# the user hears, the result first.
"$REPO/tools/make-test-audio" "$WORK/audio" >/dev/null
require_orca
before=$(mark)
ORVIM_MIC_WAV=$WORK/audio/five-plus-three-equals.wav start_orvim "$ORVIM"
xdotool mousemove $((WIN_X + 180)) $((WIN_Y + 75)) click 1
wait_spoken "$before" "8\. Result: .*" 20
said=$(spoken "$before")
echo "Orca said while 'five plus three equals' was spoken:"
sed 's/^/  /' <<<"$said"
if ! grep -qx "8\. Result: five plus three equals" <<<"$said"; then
  echo "FAIL: the spoken result was not announced as '8. Result: five plus three equals'" >&2
  exit 1
fi
echo "ok: a result reached by voice is spoken, then what was heard"
stop_orvim
echo "screen reader test passed"
