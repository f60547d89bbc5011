#!/usr/bin/env bash
# Spoken commands through the program's real capture path in a room: a sound
# server of the test's own whose microphone is a pipe, fed in real time with a
# background that never stops and commands said over it. The program runs as
# a user would run it, with no test variable. The room is quiet at first, then
# pink noise comes in 20 dB under the speech. Every command must act in the
# quiet room, and all but one of those said in the noise (the recogniser is
# not perfect there: at this level it gets about nine in ten right); the
# noise alone must act on nothing. Results are read from the display. Every
# step is checked and reported; the test fails at the end if any check did.
# Usage: voice_room_xvfb.sh ORVIM_EXECUTABLE REPO_DIR SCREENSHOT_DIR
set -euo pipefail

# Re-runs this script inside its own X server, then gives the helpers.

ORVIM=$1
REPO=$2
SHOTS=$3
mkdir -p "$SHOTS"
source "$(dirname "$0")/xvfb_lib.sh"
FEEDER=$REPO/tools/feed-pipe-source

make_room_work

AUDIO=$WORK/audio
"$REPO/tools/make-test-audio" "$AUDIO" >/dev/null
# Further commands in the voice make-test-audio uses for its own.
synthesise() {  # file text
  flite -voice rms -t "$2" -o "$WORK/voice.wav"
  sox -R "$WORK/voice.wav" -r 16000 -c 1 -b 16 -e signed-integer "$AUDIO/$1" channels 1 rate -v 16000 \
    gain -n -6 pad 0.5 0.5
}
synthesise all-clear.wav "all clear"
synthesise six-plus-seven-equals.wav "six plus seven equals"

# Backgrounds, levelled against the speech: a quiet room's hiss 50 dB under
# it, then pink noise 20 dB under it. Thirty seconds each, looped.
SPEECH_DB=$("$FEEDER" level "$AUDIO/five-plus-three-equals.wav" | cut -f1)
sox -R -n -r 16000 -c 1 -b 16 -e signed-integer "$WORK/pink.wav" synth 30 pinknoise
QUIET_DB=$(awk -v s="$SPEECH_DB" 'BEGIN { printf "%.1f", s - 50 }')
PINK_DB=$(awk -v s="$SPEECH_DB" 'BEGIN { printf "%.1f", s - 20 }')
echo "speech at $SPEECH_DB dBFS; quiet room at $QUIET_DB dBFS, pink noise at $PINK_DB dBFS"

start_room_server "$WORK/room"
start_room_feeder "$FEEDER" "$WORK/pink.wav" "$QUIET_DB"
start_orvim_on_sound_server "$ORVIM"

failures=0
failed() {  # message
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}
# Commands misheard in the noise, of which one is allowed.
misheard=0
IN_NOISE=0

# After a command that went wrong, puts on the display what it should have
# left, with the keypad's AC and typed digits, so that the next step (an
# "all clear" in particular, which on a display of 0 would prove nothing)
# is still judged fairly.
restore_display() {  # expected
  click_at $(( 330 / 15 + 36 )) $(( 2355 / 15 + 16 ))   # AC
  [ "$1" = 0 ] || xdotool type --delay 30 "$1"
  local got
  got=$(result_text)
  if [ "$got" = "$1" ]; then
    echo "   (display set to $1 from the keypad to go on)"
  else
    failed "the keypad could not set the display to '$1' (it shows '$got')"
  fi
}

# Says a clip into the room, then looks at the display up to eight times
# (about seven seconds from the clip's end) for the expected text. The time
# printed is when it was first seen; one look takes about 0.6 s, so it is
# no latency measurement.
command_gives() {  # clip expected what
  local got="" start end
  say_into_room "$AUDIO/$1" || { failed "$3: the clip was not played"; return; }
  end=$(date +%s.%N)
  for _ in $(seq 1 8); do
    got=$(result_text)
    if [ "$got" = "$2" ]; then
      echo "ok: $3 gives $2 (seen $(awk -v a="$end" -v b="$(date +%s.%N)" 'BEGIN { printf "%.1f", b - a }') s after the clip ended)"
      return
    fi
    sleep 0.3
  done
  import -window root "$SHOTS/voice-room-fail-$(date +%s%N).png" || true
  if [ "$IN_NOISE" = 1 ] && [ "$misheard" -eq 0 ]; then
    echo "misheard (the one allowed in the noise): $3: the display shows '$got', expected '$2'"
    misheard=1
  else
    failed "$3: the display shows '$got', expected '$2'"
  fi
  restore_display "$2"
}

# The background alone for a while must leave the display as it is (at 0,
# digits, operators and results heard in the noise would show).
nothing_happens_for() {  # seconds what
  local before got
  before=$(result_text)
  sleep "$1"
  got=$(result_text)
  if [ "$got" = "$before" ]; then
    echo "ok: $2: $1 s of it alone leave the display at $got"
  else
    failed "$2: $1 s of it alone changed the display from '$before' to '$got'"
    restore_display "$before"
  fi
}

# The bed has been flowing since before the program opened its microphone.
nothing_happens_for 3 "the quiet room"
command_gives five-plus-three-equals.wav 8 "in the quiet room, 'five plus three equals'"
command_gives all-clear.wav 0 "in the quiet room, 'all clear'"
command_gives two-nine-three-four-zero.wav 29340 "in the quiet room, the recorded 'two nine three four zero'"
command_gives all-clear.wav 0 "in the quiet room, 'all clear'"

feed_command bed "$WORK/pink.wav" "$PINK_DB"
IN_NOISE=1
nothing_happens_for 5 "pink noise 20 dB under the speech"
command_gives six-plus-seven-equals.wav 13 "in pink noise, 'six plus seven equals'"
command_gives all-clear.wav 0 "in pink noise, 'all clear'"
command_gives two-nine-three-four-zero.wav 29340 "in pink noise, the recorded 'two nine three four zero'"
command_gives all-clear.wav 0 "in pink noise, 'all clear'"
command_gives five-plus-three-equals.wav 8 "in pink noise, 'five plus three equals'"
import -window root "$SHOTS/voice-room-end.png"

if grep -q " dropped " "$ROOM_FEED_LOG"; then
  echo "note: the sound server did not keep up with the feeder: $(grep " dropped " "$ROOM_FEED_LOG" | tail -1)"
fi
if ! kill -0 "$ORVIM_PID" 2>/dev/null; then
  failed "the program ended during the test"
  tail -n 20 "$ORVIM_LOG" >&2
fi
if [ "$failures" -gt 0 ]; then
  echo "voice room test: $failures step(s) failed" >&2
  exit 1
fi
echo "voice room test passed"
