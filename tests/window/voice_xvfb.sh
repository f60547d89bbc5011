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
echo "voice test passed"
