#!/usr/bin/env bash
# A long session of the real program in a real X server: the voice switch,
# then rounds of keypad clicks, typed keys, slides of every tray, a slider
# drag, the "T" toggle and recognitions of speech streamed as the microphone. It
# checks that resident memory, threads and open descriptors stay flat from
# the end of the first round (when every tray has been created) to the end,
# and that the window answers every event within 100 ms. Then the program is
# started against a sound server that accepts the connection and never
# answers, and the window's answers are timed while it is being contacted.
#
# An answer is timed as the window system sees it: the event is sent, then
# the clipboard, which the program owns, is asked for its text; the program
# handles its events in order, so the text comes back only once the event
# has been handled. The figure includes starting xdotool and xclip.
#
# Usage: soak_xvfb.sh ORVIM_EXECUTABLE REPO_DIR SCREENSHOT_DIR [SECONDS]
set -euo pipefail

ORVIM=$1
REPO=$2
SHOTS=$3
SESSION_SECONDS=${4:-${ORVIM_SOAK_SECONDS:-240}}
LIMIT_MS=${ORVIM_SOAK_LIMIT_MS:-100}
ROUND_SECONDS=30
mkdir -p "$SHOTS"
AUDIO=$(mktemp -d)
"$REPO/tools/make-test-audio" "$AUDIO" >/dev/null
source "$(dirname "$0")/xvfb_lib.sh"

fail() { echo "FAIL: $*" >&2; import -window root "$SHOTS/soak-fail.png" 2>/dev/null || true; stop_orvim; exit 1; }
now_ms() { echo $(( $(date +%s%N) / 1000000 )); }

# The microphone: "five plus three equals" at the start of every round, then
# silence to the end of the round, for the whole session and a round more.
rounds=$(( (SESSION_SECONDS + ROUND_SECONDS - 1) / ROUND_SECONDS ))
clip=$AUDIO/five-plus-three-equals.wav
clip_ms=$(soxi -D "$clip" | awk '{ printf "%d", $1 * 1000 }')
sox "$clip" "$AUDIO/round.wav" pad 0 "$(awk -v c="$clip_ms" -v r=$ROUND_SECONDS 'BEGIN { printf "%.3f", r - c / 1000 }')"
sox $(for _ in $(seq 0 "$rounds"); do echo "$AUDIO/round.wav"; done) "$AUDIO/session.wav"

WORST_MS=0
WORST_WHAT=""
EVENTS=0
# Sends one event (the xdotool arguments) and times the window's answer.
timed() {  # what xdotool-args...
  local what=$1 start elapsed
  shift
  start=$(now_ms)
  xdotool "$@"
  if ! timeout "$PROBE_TIMEOUT" xclip -o -selection clipboard >/dev/null 2>&1; then
    [ "$PROBE_TIMEOUT" -gt 2 ] && fail "the clipboard did not answer after $what"
    echo "no answer: $what" >&2
    NO_ANSWER=$((NO_ANSWER + 1))
  fi
  elapsed=$(( $(now_ms) - start ))
  EVENTS=$((EVENTS + 1))
  if [ "$elapsed" -gt "$WORST_MS" ]; then WORST_MS=$elapsed; WORST_WHAT=$what; fi
  if [ "$elapsed" -gt "$LIMIT_MS" ]; then
    echo "slow: $what answered in $elapsed ms" >&2
    SLOW=$((SLOW + 1))
  fi
}
SLOW=0
NO_ANSWER=0
PROBE_TIMEOUT=10
# A look at the window between events: only the answer is timed.
probe() { timed "$1" sleep 0; }

# VmRSS (KiB), threads and open descriptors of the program.
sample() {
  local rss threads fds
  rss=$(awk '/^VmRSS:/ { print $2 }' "/proc/$ORVIM_PID/status")
  threads=$(awk '/^Threads:/ { print $2 }' "/proc/$ORVIM_PID/status")
  fds=$(find "/proc/$ORVIM_PID/fd" -mindepth 1 -maxdepth 1 | wc -l)
  echo "$rss $threads $fds"
}

click_key() {  # what left top (keypad button, twips)
  timed "key $1" mousemove $((WIN_X + $2 / 15 + 36)) $((WIN_Y + $3 / 15 + 16)) click --delay 0 1
}
arrow() {  # what left top width height (twips)
  timed "$1" mousemove $((WIN_X + ($2 + $4 / 2) / 15)) $((WIN_Y + ($3 + $5 / 2) / 15)) click --delay 0 1
}
visible_trays() { xdotool search --onlyvisible --name "^Adjust Skin$" 2>/dev/null | wc -l || true; }
tray_places() {
  local id
  for id in $(xdotool search --onlyvisible --name "^Adjust Skin$" 2>/dev/null || true); do
    xdotool getwindowgeometry "$id" 2>/dev/null | grep Position || true
  done
}
# Waits until that many trays are visible and none has moved for 0.2 s,
# timing the window's answers all the while the trays slide.
wait_trays() {  # count what
  local deadline=$(( $(now_ms) + 10000 )) before="" now still=0
  while true; do
    [ "$(now_ms)" -lt "$deadline" ] || fail "$2: $1 trays expected at rest, $(visible_trays) visible"
    sleep 0.05; probe "$2 (during the slide)"
    [ "$(visible_trays)" -eq "$1" ] || { still=0; continue; }
    now=$(tray_places)
    if [ "$now" = "$before" ]; then still=$((still + 1)); else still=0; fi
    before=$now
    [ "$still" -ge 3 ] && return 0
  done
}

ORVIM_MIC_WAV=$AUDIO/session.wav start_orvim "$ORVIM"
# The program owns the clipboard from here on.
click_at 180 75
xdotool key --delay 30 ctrl+a ctrl+c
# The voice switch off and on again. Switching on may open the microphone
# anew, which plays the file from its beginning: the rounds are counted from
# here. Only once, before the first sample: each opening reads the whole file
# (megabytes) again, which would blur the memory figures.
timed "voice switch" mousemove $((WIN_X + 195)) $((WIN_Y + 147)) click --delay 0 1
timed "voice switch" mousemove $((WIN_X + 195)) $((WIN_Y + 147)) click --delay 0 1
session_start=$(now_ms)

round() {  # number
  local start=$(( session_start + $1 * ROUND_SECONDS * 1000 ))
  # The spoken "five plus three equals" of this round shows 8.
  local deadline=$(( start + clip_ms + 6000 )) got=""
  while [ "$(now_ms)" -lt "$deadline" ]; do
    sleep 0.3
    got=$(result_text)
    [ "$got" = 8 ] && break
  done
  [ "$got" = 8 ] || fail "round $1: the spoken 'five plus three equals' left '$got'"
  RECOGNISED=$((RECOGNISED + 1))

  click_key AC 330 2355
  click_key 1 330 4755
  click_key 2 1530 4755
  click_key + 3930 3555
  click_key 3 2730 4755
  click_key = 2730 5355
  expect_result 15 "round $1: clicks 1 2 + 3 =" >/dev/null
  for key in 7 asterisk 6 Return; do timed "typed $key" key --delay 0 "$key"; sleep 0.03; done
  expect_result 42 "round $1: typed 7*6 Enter" >/dev/null
  timed "Backspace" key --delay 0 BackSpace
  timed "Escape" key --delay 0 Escape

  # Every tray out and back in, a slider drag in the right tray.
  arrow "right tray out" 5160 2160 165 300; wait_trays 1 "right tray out"
  local tray
  tray=$(xdotool search --onlyvisible --name "^Adjust Skin$" | head -1)
  eval "$(xdotool getwindowgeometry --shell "$tray")"
  # The first slider's handle (at 150 of 0-255) dragged left and right.
  timed "slider press" mousemove $((X + 143)) $((Y + 44)) mousedown 1
  for step in 120 90 60 100 160 190 143; do
    sleep 0.05
    timed "slider drag" mousemove $((X + step)) $((Y + 44))
  done
  timed "slider release" mouseup 1
  sleep 0.2
  arrow "right tray in" 5160 2400 165 300; wait_trays 0 "right tray in"
  arrow "left tray out" 120 2160 165 300; wait_trays 1 "left tray out"
  arrow "left tray in" 120 2400 165 300; wait_trays 0 "left tray in"
  arrow "bottom tray out" 2445 6600 300 165; wait_trays 1 "bottom tray out"
  arrow "bottom tray in" 2685 6600 300 165; wait_trays 0 "bottom tray in"
  arrow "top tray out" 2685 120 300 165; wait_trays 1 "top tray out"
  arrow "top tray in" 2445 120 300 165; wait_trays 0 "top tray in"
  # "T": all four out, then all four in.
  timed "T" mousemove $((WIN_X + 28)) $((WIN_Y + 32)) click --delay 0 1; wait_trays 4 "T out"
  timed "T" mousemove $((WIN_X + 28)) $((WIN_Y + 32)) click --delay 0 1; wait_trays 0 "T in"
  click_key AC 330 2355
  # Everything of this round must be done before the next clip starts.
  [ "$(now_ms)" -lt $(( start + ROUND_SECONDS * 1000 - 1000 )) ] || fail "round $1 ran past its $ROUND_SECONDS s"
  while [ "$(now_ms)" -lt $(( start + ROUND_SECONDS * 1000 - 500 )) ]; do sleep 0.5; probe idle; done
}

RECOGNISED=0
round 0
read -r rss0 threads0 fds0 <<<"$(sample)"
echo "soak start: VmRSS ${rss0} KiB, ${threads0} threads, ${fds0} descriptors"
for r in $(seq 1 $((rounds - 1))); do
  round "$r"
  read -r rss threads fds <<<"$(sample)"
  echo "round $r: VmRSS ${rss} KiB, ${threads} threads, ${fds} descriptors"
done
import -window root "$SHOTS/soak-end.png"
read -r rss1 threads1 fds1 <<<"$(sample)"
echo "soak end after $(( ($(now_ms) - session_start) / 1000 )) s: VmRSS ${rss1} KiB, ${threads1} threads, ${fds1} descriptors"
echo "soak: $EVENTS events timed, worst answer $WORST_MS ms ($WORST_WHAT), $SLOW over $LIMIT_MS ms, $RECOGNISED recognitions"
stop_orvim

status=0
# Flat: the same threads and descriptors, resident memory within 4 MiB.
[ "$threads1" -eq "$threads0" ] || { echo "FAIL: threads went from $threads0 to $threads1" >&2; status=1; }
[ "$fds1" -eq "$fds0" ] || { echo "FAIL: descriptors went from $fds0 to $fds1" >&2; status=1; }
[ $((rss1 - rss0)) -le 4096 ] || { echo "FAIL: resident memory grew from $rss0 to $rss1 KiB" >&2; status=1; }
[ "$SLOW" -eq 0 ] || { echo "FAIL: $SLOW events answered later than $LIMIT_MS ms" >&2; status=1; }

# A sound server that takes the connection and never says a word.
stuck=$(mktemp -d)
python3 -c '
import socket, sys, time
s = socket.socket(socket.AF_UNIX); s.bind(sys.argv[1]); s.listen(8)
held = []
while True:
    c, _ = s.accept(); held.append(c)
' "$stuck/native" &
stuck_pid=$!
for _ in $(seq 1 50); do [ -S "$stuck/native" ] && break; sleep 0.1; done
WORST_MS=0 WORST_WHAT="" SLOW=0 EVENTS=0 NO_ANSWER=0
(unset ORVIM_MIC_WAV; PULSE_SERVER=unix:$stuck/native exec "$ORVIM" >"$stuck/orvim.log" 2>&1) &
ORVIM_PID=$!
started_ms=$(now_ms)
WID=$(wait_for_window "^Voice-Driven Calculator$" 30)
[ -n "$WID" ] || { kill "$stuck_pid"; fail "with a stuck sound server the main window did not appear"; }
shown_ms=$(( $(now_ms) - started_ms ))
locate_main_window
# The first answer: the result display copied to the clipboard.
PROBE_TIMEOUT=2
answered_ms=""
for _ in $(seq 1 30); do
  click_at 180 75
  xdotool key --delay 30 ctrl+a ctrl+c
  if timeout 2 xclip -o -selection clipboard >/dev/null 2>&1; then answered_ms=$(( $(now_ms) - started_ms )); break; fi
done
[ -n "$answered_ms" ] || echo "FAIL: with a stuck sound server the window never answered" >&2
import -window root "$SHOTS/soak-stuck-sound-server.png" || true
for _ in $(seq 1 20); do
  click_key 5 1530 4155
  sleep 0.25
  probe idle
done
echo "stuck sound server: window shown after $shown_ms ms, first answer after ${answered_ms:-no} ms, $EVENTS events timed, worst answer $WORST_MS ms ($WORST_WHAT), $SLOW over $LIMIT_MS ms, $NO_ANSWER without an answer"
stop_orvim
kill "$stuck_pid" 2>/dev/null || true
wait "$stuck_pid" 2>/dev/null || true
rm -rf "$stuck" "$AUDIO"
[ -n "$answered_ms" ] || status=1
[ "$NO_ANSWER" -eq 0 ] || { echo "FAIL: with a stuck sound server $NO_ANSWER events got no answer" >&2; status=1; }
[ "$SLOW" -eq 0 ] || { echo "FAIL: with a stuck sound server $SLOW events answered later than $LIMIT_MS ms" >&2; status=1; }
[ "$status" -eq 0 ] && echo "soak test passed"
exit "$status"
