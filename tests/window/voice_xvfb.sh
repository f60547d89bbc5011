#!/usr/bin/env bash
# Spoken commands through the real program in a real X server: each clip is
# streamed as the microphone (ORVIM_MIC_WAV) and what the window does is read
# back as a user would see it: the result display, the save question, the
# program ending.
# Usage: voice_xvfb.sh ORVIM_EXECUTABLE REPO_DIR SCREENSHOT_DIR
set -euo pipefail

# Re-runs this script inside its own X server, then gives the helpers.

ORVIM=$1
REPO=$2
SHOTS=$3
mkdir -p "$SHOTS"
AUDIO=$(mktemp -d)
"$REPO/tools/make-test-audio" "$AUDIO" >/dev/null
source "$(dirname "$0")/xvfb_lib.sh"

fail() { echo "FAIL: $*" >&2; stop_orvim; exit 1; }

# Seconds of audio in a clip, rounded up.
clip_seconds() { soxi -D "$1" | awk '{ print int($1) + 1 }'; }

# Waits until the result display shows the text, or the clip and two more
# seconds have passed.
wait_for_result() {  # expected clip what
  local deadline=$(( $(date +%s) + $(clip_seconds "$2") + 3 )) got=""
  while [ "$(date +%s)" -le "$deadline" ]; do
    sleep 0.5
    got=$(result_text)
    [ "$got" = "$1" ] && { echo "ok: $3 leaves $1"; return 0; }
  done
  import -window root "$SHOTS/voice-fail.png" || true
  fail "$3: the display shows '$got', expected '$1'"
}

ORVIM_MIC_WAV=$AUDIO/five-plus-three-equals.wav start_orvim "$ORVIM"
wait_for_result 8 "$AUDIO/five-plus-three-equals.wav" "spoken 'five plus three equals'"
import -window root "$SHOTS/voice-five-plus-three.png"
stop_orvim

ORVIM_MIC_WAV=$AUDIO/two-nine-three-four-zero.wav start_orvim "$ORVIM"
wait_for_result 29340 "$AUDIO/two-nine-three-four-zero.wav" "the recorded 'two nine three four zero'"
stop_orvim

# Out-of-grammar speech runs nothing: the display stays 0 after the clip.
ORVIM_MIC_WAV=$AUDIO/goforward.wav start_orvim "$ORVIM"
sleep $(( $(clip_seconds "$AUDIO/goforward.wav") + 2 ))
[ "$(result_text)" = 0 ] || fail "'go forward ten meters' changed the display"
echo "ok: 'go forward ten meters' runs no command"
stop_orvim

# "save colors" asks its question.
ORVIM_MIC_WAV=$AUDIO/save-colors.wav start_orvim "$ORVIM"
[ -n "$(wait_for_window "^You sure\?$" $(( $(clip_seconds "$AUDIO/save-colors.wav") + 3 )))" ] ||
  fail "'save colors' did not ask 'You sure?'"
import -window root "$SHOTS/voice-save-colors.png"
echo "ok: 'save colors' asks its question"
stop_orvim

# "exit" ends the program by itself.
ORVIM_MIC_WAV=$AUDIO/exit.wav start_orvim "$ORVIM"
for _ in $(seq 1 $(( ($(clip_seconds "$AUDIO/exit.wav") + 3) * 4 ))); do
  kill -0 "$ORVIM_PID" 2>/dev/null || break
  sleep 0.25
done
if kill -0 "$ORVIM_PID" 2>/dev/null; then fail "'exit' did not end the program"; fi
echo "ok: 'exit' ends the program"

# No sound server on this machine: without a recording the program reports
# that it cannot listen, then works from the keypad.
(unset ORVIM_MIC_WAV; PULSE_SERVER=unix:/nonexistent "$ORVIM" >/dev/null 2>&1) &
ORVIM_PID=$!
box=$(wait_for_window "^Orvim$" 10)
[ -n "$box" ] || fail "no report when there is no capture device"
import -window root "$SHOTS/voice-no-microphone.png"
xdotool windowfocus --sync "$box" key Return 2>/dev/null || xdotool key Return
WID=$(wait_for_window "^Voice-Driven Calculator$" 10)
locate_main_window
click_at 138 293   # 5
expect_result 5 "the keypad after the report"
stop_orvim

# A sound server that takes the connection and never answers: the window
# keeps answering clicks while the program waits for it, then reports that
# it cannot listen, and the keypad goes on working.
STUCK_DIR=$(mktemp -d)
python3 -c 'import socket, sys, time
s = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM); s.bind(sys.argv[1]); s.listen(16); time.sleep(120)' \
  "$STUCK_DIR/native" &
STUCK_PID=$!
for _ in $(seq 1 50); do [ -S "$STUCK_DIR/native" ] && break; sleep 0.1; done
unset ORVIM_MIC_WAV
PULSE_SERVER=unix:$STUCK_DIR/native XVFB_CAPTURE=sound-server start_orvim "$ORVIM"
# Rounds of a click on 5 and the display read through the clipboard, which
# the program itself must serve, for 3 s; WORST is the slowest round with
# the helpers' own pauses (0.5 s a round) taken off: the window's answer and
# the tools'.
typed=""
click_rounds() {  # what
  local begin t0 ms got
  WORST=0
  begin=$(date +%s%N)
  while [ $(( ($(date +%s%N) - begin) / 1000000 )) -lt 3000 ]; do
    t0=$(date +%s%N)
    click_at 138 293   # 5
    got=$(result_text)
    ms=$(( ($(date +%s%N) - t0) / 1000000 - 500 ))
    typed="${typed}5"
    [ "$got" = "$typed" ] || fail "$1: the display shows '$got', expected '$typed'"
    if [ "$ms" -gt "$WORST" ]; then WORST=$ms; fi
  done
}
click_rounds "while the sound server is contacted"
stuck=$WORST
[ "$stuck" -lt 1000 ] || fail "the window took $stuck ms to answer while the sound server was contacted"
box=$(wait_for_window "^Orvim$" 20)
[ -n "$box" ] || fail "no report when the sound server does not answer"
import -window root "$SHOTS/voice-stuck-sound-server.png"
xdotool windowfocus --sync "$box" key Return 2>/dev/null || xdotool key Return
sleep 0.5
click_rounds "after the report"
echo "worst response of the window while a stuck sound server is contacted: $stuck ms;" \
  "after the report, with nothing contacted: $WORST ms"
stop_orvim
kill "$STUCK_PID" 2>/dev/null || true
echo "voice test passed"
