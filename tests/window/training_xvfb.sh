#!/usr/bin/env bash
# The voice training program in a real X server: takes recorded from WAV
# files played as the microphone (ORVIM_MIC_WAV), kept in the user's data
# folder; a kill in the middle of a take loses only that take; the restarted
# program goes on from there; and one small adaptation runs end to end and
# puts the adapted model in place; a take plays back through a sound server
# of the test's own. Screenshots at 96 and 120 dpi.
# Usage: training_xvfb.sh TRAINING_EXECUTABLE SCREENSHOT_DIR
set -euo pipefail

TRAINER=$1
SHOTS=$2
mkdir -p "$SHOTS"

# Re-runs this script inside its own X server, then gives the helpers.
source "$(dirname "$0")/xvfb_lib.sh"

WORK=$(mktemp -d)
export XDG_DATA_HOME=$WORK/data
TAKES=$XDG_DATA_HOME/Orvim/takes
MODEL=$XDG_DATA_HOME/Orvim/model
PID=""
cleanup() {
  [ -n "$PID" ] && kill "$PID" 2>/dev/null || true
  stop_room_server
  rm -rf "$WORK"
}
trap cleanup EXIT
fail() {
  echo "FAIL: $*" >&2
  import -window root "$SHOTS/training-fail.png" 2>/dev/null || true
  [ -f "$WORK/log" ] && tail -n 20 "$WORK/log" >&2
  exit 1
}

# The first phrases of the training set, synthesised as the voice tests do.
mapfile -t PHRASES < <("$TRAINER" --phrases | head -n 5)
[ "${#PHRASES[@]}" -eq 5 ] || fail "the training phrases could not be read"
for i in "${!PHRASES[@]}"; do
  flite -voice slt -t "${PHRASES[$i]}" -o "$WORK/raw.wav"
  sox -R "$WORK/raw.wav" -r 16000 -c 1 -b 16 -e signed-integer "$WORK/phrase-$i.wav" channels 1 rate -v 16000 \
    gain -n -6 pad 0.5 0.5
done

start_trainer() {
  "$TRAINER" >"$WORK/log" 2>&1 &
  PID=$!
  WID=$(wait_for_window "^Orvim Voice Training$" 30)
  [ -n "$WID" ] || fail "the training window did not appear"
  sleep 0.5
}
press() {  # key (a mnemonic such as alt+r)
  xdotool windowfocus --sync "$WID" 2>/dev/null || true
  xdotool key "$1"
  sleep 0.3
}
takes_listed() { [ -f "$TAKES/takes.tsv" ] && wc -l <"$TAKES/takes.tsv" || echo 0; }
# Records phrase i (the one shown) and waits until takes.tsv lists n takes.
record_take() {  # i n
  use_mic "$1"
  press alt+r
  for _ in $(seq 1 100); do
    [ "$(takes_listed)" -ge "$2" ] && return 0
    sleep 0.1
  done
  fail "the take of '${PHRASES[$1]}' was not kept"
}

# The program opens the file named by ORVIM_MIC_WAV at the start of each
# recording: a link, pointed at the next phrase's audio before each take.
export ORVIM_MIC_WAV=$WORK/mic.wav
use_mic() { ln -sfn "$WORK/phrase-$1.wav" "$ORVIM_MIC_WAV"; }
start_trainer
import -window root "$SHOTS/training-start.png"
record_take 0 1
grep -qxF "take-01.wav	${PHRASES[0]}" "$TAKES/takes.tsv" || fail "takes.tsv does not list the first take: $(cat "$TAKES/takes.tsv")"
echo "ok: the first take is kept and listed"
press alt+n
record_take 1 2
press alt+n
sleep 0.3
import -window root "$SHOTS/training-two-takes.png"

# Killed while the third take is being recorded: the two kept takes stay.
use_mic 2
press alt+r
sleep 0.8
import -window root "$SHOTS/training-recording.png"
kill -9 "$PID"
wait "$PID" 2>/dev/null || true
PID=""
[ "$(takes_listed)" -eq 2 ] || fail "a kill mid-take changed the takes list: $(cat "$TAKES/takes.tsv")"
[ ! -e "$TAKES/take-03.wav" ] || fail "the take being recorded was kept"
echo "ok: a kill during a take loses only that take"

# Restarted, the window is at the third phrase: its take is take-03. From
# now on a sound server of the test's own is there, to play takes back to.
start_room_server "$WORK/room"
start_trainer
record_take 2 3
grep -qxF "take-03.wav	${PHRASES[2]}" "$TAKES/takes.tsv" || fail "the restart did not resume at the third phrase: $(cat "$TAKES/takes.tsv")"
echo "ok: the restart resumes at the first phrase without a take"

# Play back: the take goes to the sound server as a stream of its own.
press alt+p
played=""
for _ in $(seq 1 30); do
  if pactl list sink-inputs 2>/dev/null | grep -q 'application.name = "Orvim voice training"'; then
    played=yes
    break
  fi
  sleep 0.1
done
[ -n "$played" ] || fail "Play back sent nothing to the sound server"
echo "ok: Play back plays the take through the sound server"
press alt+n
record_take 3 4
press alt+n
record_take 4 5

# The adaptation of these five takes, end to end.
[ ! -e "$MODEL" ] || fail "a model was there before adapting"
press alt+a
# Five takes are fewer than a useful model needs: the window asks first.
sleep 1
import -window root "$SHOTS/training-few-takes.png"
[ ! -e "$MODEL" ] || fail "the adaptation started before the question was answered"
xdotool key alt+y
sleep 1
import -window root "$SHOTS/training-adapting.png"
for _ in $(seq 1 180); do
  [ -f "$MODEL/means" ] && [ -f "$MODEL/mdef" ] && break
  kill -0 "$PID" 2>/dev/null || fail "the program ended while adapting"
  sleep 0.5
done
[ -f "$MODEL/means" ] && [ -f "$MODEL/mdef" ] || fail "no adapted model in $MODEL after 90 s"
sleep 1
import -window root "$SHOTS/training-adapted.png"
if ls "$XDG_DATA_HOME/Orvim" | grep -v -x -e takes -e model | grep -q .; then
  fail "the adaptation left folders beside the model: $(ls "$XDG_DATA_HOME/Orvim")"
fi
echo "ok: the adaptation puts the adapted model in place"
kill "$PID"
wait "$PID" 2>/dev/null || true

# The same window on a 120 dpi screen (a 125% desktop), for its look.
QT_FONT_DPI=120 start_trainer
import -window root "$SHOTS/training-120dpi.png"
kill "$PID"
wait "$PID" 2>/dev/null || true
PID=""
echo "ok: the training window at 120 dpi"
