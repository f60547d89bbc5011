#!/usr/bin/env bash
# The real program, as a user runs it, hearing real people through a sound
# server: a user-mode PulseAudio of its own whose microphone is a pipe, fed
# in real time with a room's background that never stops, and digits said
# alone over it one at a time, taken from a clip set of tools/make-real-corpus
# (its "quiet" clips: the held-out speaker unless told otherwise). Before
# each digit the keypad puts "1" on the display, so a digit heard shows as
# "1" and that digit ("10" for zero); the display is read through the
# clipboard as a user would copy it. Then the background alone for a while,
# which must leave the display as it is. Half the digits are said in the
# quiet room (its pink floor 30 dB under the speech), half with pink noise
# 20 dB under it.
# Usage: bench/voice/run-room-real.sh BUILD_DIR CLIPS_DIR [DIGITS] [ALONE_SECONDS] [-- PROGRAM_ARGS...]
# (PROGRAM_ARGS go to the calculator, e.g. its choice of speech engine;
# SETTLE_SECONDS, default 2, is how long the engine is given to load.)
# Prints one line per digit and the counts: right, wrong (another digit or
# any other change), missed (nothing changed), and what the background alone
# did.
set -euo pipefail

# The script's arguments, then after "--" the calculator's own.
POSITIONAL=()
PROGRAM_ARGS=()
after=0
for a in "$@"; do
  if [ "$after" = 1 ]; then PROGRAM_ARGS+=("$a"); elif [ "$a" = -- ]; then after=1; else POSITIONAL+=("$a"); fi
done
BUILD=$(realpath "${POSITIONAL[0]}")
CLIPS=$(realpath "${POSITIONAL[1]}")
COUNT=${POSITIONAL[2]:-100}
ALONE=${POSITIONAL[3]:-120}
REPO=$(realpath "$(dirname "$0")/../..")
ORVIM=$BUILD/app/orvim
FEEDER=$REPO/tools/feed-pipe-source
SHOTS=${SHOTS:-$(mktemp -d)}
source "$REPO/tests/window/xvfb_lib.sh"

make_room_work
grep -v '^#' "$CLIPS/manifest.tsv" | awk -F'\t' '$3 ~ /\/quiet$/' | shuf --random-source=<(yes) -n "$COUNT" \
  >"$WORK/said.tsv"
[ -s "$WORK/said.tsv" ] || { echo "no quiet clips in $CLIPS/manifest.tsv" >&2; exit 1; }
# The clips' speech level; the floor and the noise against it.
SPEECH_DB=$("$FEEDER" level $(head -n 20 "$WORK/said.tsv" | cut -f1 | sed "s|^|$CLIPS/|") |
  awk '{ s += $1; n++ } END { printf "%.1f", s / n }')
sox -R -n -r 16000 -c 1 -b 16 -e signed-integer "$WORK/pink.wav" synth 30 pinknoise
FLOOR_DB=$(awk -v s="$SPEECH_DB" 'BEGIN { printf "%.1f", s - 30 }')
PINK_DB=$(awk -v s="$SPEECH_DB" 'BEGIN { printf "%.1f", s - 20 }')
echo "speech at $SPEECH_DB dBFS; floor at $FLOOR_DB dBFS, pink noise at $PINK_DB dBFS"

start_room_server "$WORK/room"
start_room_feeder "$FEEDER" "$WORK/pink.wav" "$FLOOR_DB"
start_orvim_on_sound_server "$ORVIM" "${PROGRAM_ARGS[@]}"
# Time for the engine to load after the window is shown.
sleep "${SETTLE_SECONDS:-2}"

to_one() {
  click_at 180 75
  xdotool key Escape
  sleep 0.1
  xdotool type --delay 30 1
  sleep 0.2
}

declare -A right wrong missed
background=quiet
n=0
while IFS=$'\t' read -r file word _ take _; do
  if [ "$n" -eq $((COUNT / 2)) ]; then
    feed_command bed "$WORK/pink.wav" "$PINK_DB"
    background=pink20
    sleep 3
  fi
  n=$((n + 1))
  to_one
  digit=$(awk -v w="$word" 'BEGIN { split("zero one two three four five six seven eight nine", d, " ");
    for (i = 1; i <= 10; i++) if (d[i] == w) print i - 1 }')
  say_into_room "$CLIPS/$file" || exit 1
  got=1
  for _ in 1 2 3 4 5; do
    sleep 0.3
    got=$(result_text)
    [ "$got" != 1 ] && break
  done
  if [ "$got" = "1$digit" ]; then
    verdict=right; right[$background]=$(( ${right[$background]:-0} + 1 ))
  elif [ "$got" = 1 ]; then
    verdict=missed; missed[$background]=$(( ${missed[$background]:-0} + 1 ))
  else
    verdict=wrong; wrong[$background]=$(( ${wrong[$background]:-0} + 1 ))
  fi
  printf '%s\t%s\t%s\tsaid=%s\tdisplay=%s\n' "$background" "$take" "$verdict" "$word" "$got"
done <"$WORK/said.tsv"

alone() {  # label
  to_one
  local changes=0 before=1 got
  local end=$(( $(date +%s) + ALONE ))
  while [ "$(date +%s)" -lt "$end" ]; do
    sleep 5
    got=$(result_text)
    if [ "$got" != "$before" ]; then
      changes=$((changes + 1))
      echo "$1 alone: the display changed from '$before' to '$got'"
      before=$got
    fi
  done
  echo "$1 alone: $ALONE s, $changes change(s) of the display"
}
alone pink20
feed_command bed "$WORK/pink.wav" "$FLOOR_DB"
sleep 2
alone quiet
import -window root "$SHOTS/room-real-end.png" || true

for b in quiet pink20; do
  echo "$b: right=${right[$b]:-0} wrong=${wrong[$b]:-0} missed=${missed[$b]:-0}"
done
if grep -q " dropped " "$ROOM_FEED_LOG"; then
  echo "note: the sound server did not keep up with the feeder: $(grep -c " dropped " "$ROOM_FEED_LOG") chunks dropped"
fi
kill -0 "$ORVIM_PID" 2>/dev/null || echo "the program ended during the run"
echo "screenshot: $SHOTS/room-real-end.png"
