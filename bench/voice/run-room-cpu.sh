#!/usr/bin/env bash
# What listening costs the real program in a room: the program runs under its
# own X server against a sound server of its own whose microphone is a pipe
# fed in real time (tools/feed-pipe-source), with no test variable, and hears
# backgrounds alone, with nobody speaking, for SECONDS each. For each it
# prints the program's average CPU over the span (utime + stime from
# /proc/PID/stat, in % of one core), its VmRSS at the start and the end of the
# span, and both as ratios to an idle baseline measured in the same run: the
# same program with listening switched off by its voice switch label (the
# quiet room still flowing). A second baseline is a program started with no
# sound server at all. The display is read after each background: anything
# but 0 means the background alone set off commands.
# Usage: bench/voice/run-room-cpu.sh BUILD_DIR [SECONDS]
set -euo pipefail

if [ $# -lt 1 ] || [ $# -gt 2 ]; then
  echo "usage: $0 BUILD_DIR [SECONDS]" >&2
  exit 2
fi
BUILD=$(cd "$1" && pwd)
SPAN=${2:-60}
REPO=$(cd "$(dirname "$0")/../.." && pwd)
ORVIM=$BUILD/app/orvim
[ -x "$ORVIM" ] || { echo "$0: no program at $ORVIM (build the orvim target)" >&2; exit 1; }

# Re-runs this script inside its own X server, then gives the helpers.
source "$REPO/tests/window/xvfb_lib.sh"
FEEDER=$REPO/tools/feed-pipe-source

make_room_work

# Levels are set against a command as the voice tests say it.
flite -voice rms -t "five plus three equals" -o "$WORK/voice.wav"
sox -R "$WORK/voice.wav" -r 16000 -c 1 -b 16 -e signed-integer "$WORK/command.wav" channels 1 rate -v 16000 \
  gain -n -6 pad 0.5 0.5
SPEECH_DB=$("$FEEDER" level "$WORK/command.wav" | cut -f1)
under() { awk -v s="$SPEECH_DB" -v d="$1" 'BEGIN { printf "%.1f", s - d }'; }

# The beds, 16 kHz mono, looped by the feeder.
wav=(-r 16000 -c 1 -b 16 -e signed-integer)
sox -R -n "${wav[@]}" "$WORK/pink.wav" synth 30 pinknoise
# Brown noise without its sub-audio rumble, which no microphone passes.
sox -R -n "${wav[@]}" "$WORK/brown.wav" synth 30 brownnoise highpass 80
# Music-like: plucked three-note chords over a bass line, a new chord every
# 0.4 s, so the level and the spectrum keep moving.
notes=(C4 E4 G4 A3 C4 E4 F3 A3 C4 G3 B3 D4 E4 G4 B4 D4 F4 A4 C4 E4 A4 G3 C4 E4)
i=0
for root in C3 A2 F2 G2 E2 A2 D2 G2; do
  for _ in 1 2 3 4 5; do
    a=${notes[$(( i % ${#notes[@]} ))]}
    b=${notes[$(( (i + 1) % ${#notes[@]} ))]}
    c=${notes[$(( (i + 2) % ${#notes[@]} ))]}
    sox -R -n "${wav[@]}" "$WORK/note-$(printf %03d "$i").wav" \
      synth 0.4 pluck "$a" pluck "$b" pluck "$c" pluck "$root" channels 1 fade 0 0.4 0.05
    i=$((i + 1))
  done
done
sox "$WORK"/note-*.wav "$WORK/music.wav"
rm -f "$WORK"/note-*.wav
# A second voice, talking without a break about things no command says.
espeak-ng -v en-us+f2 -s 165 -w "$WORK/talk.wav" \
  "The weather was fine this morning, so we walked along the river to the market. \
   There were apples and pears, and a man selling old books about ships and trains. \
   After lunch we sat in the garden and read until the light went down behind the hill. \
   Tomorrow I would like to visit the museum, if it is open, and then call my sister."
sox -R "$WORK/talk.wav" "${wav[@]}" "$WORK/voice2.wav" channels 1 rate -v 16000

BEDS=(  # name file level-under-speech-dB
  "quiet room|pink|50"
  "pink noise|pink|20"
  "brown noise|brown|20"
  "music-like tones|music|20"
  "music-like tones|music|10"
  "a second voice|voice2|20"
  "a second voice|voice2|10"
)

CLK_TCK=$(getconf CLK_TCK)
# CPU seconds (user + system) the program has used so far.
cpu_seconds() {
  sed 's/^.*) //' "/proc/$ORVIM_PID/stat" | awk -v hz="$CLK_TCK" '{ printf "%.3f", ($12 + $13) / hz }'
}
rss_kb() { awk '/^VmRSS:/ { print $2 }' "/proc/$ORVIM_PID/status"; }
now() { date +%s.%N; }

# Measures one span: sets SPAN_CPU (% of a core), SPAN_RSS0 and SPAN_RSS1 (kB).
measure_span() {
  local c0 c1 t0 t1
  SPAN_RSS0=$(rss_kb)
  c0=$(cpu_seconds)
  t0=$(now)
  sleep "$SPAN"
  c1=$(cpu_seconds)
  t1=$(now)
  SPAN_RSS1=$(rss_kb)
  SPAN_CPU=$(awk -v a="$c0" -v b="$c1" -v s="$t0" -v e="$t1" 'BEGIN { printf "%.2f", 100 * (b - a) / (e - s) }')
}

recording_streams() { pactl list short source-outputs 2>/dev/null | wc -l; }

# The voice switch label, "Stop Voice Recognition" while listening.
click_voice_switch() { click_at $(( 2325 / 15 + 30 )) $(( 2115 / 15 + 7 )); }

ratio() { awk -v a="$1" -v b="$2" 'BEGIN { if (b > 0) printf "%.2f", a / b; else print "n/a" }'; }

ROWS=()
row() {  # name level cpu rss-start rss-end display
  ROWS+=("$1|$2|$3|$4|$5|$6")
}
echo "speech level $SPEECH_DB dBFS; $SPAN s per background"
start_room_server "$WORK/room"
start_room_feeder "$FEEDER" "$WORK/pink.wav" "$(under 50)"
start_orvim_on_sound_server "$ORVIM"
sleep 3
[ "$(recording_streams)" -ge 1 ] || { echo "$0: the program is not recording from the sound server" >&2; exit 1; }

# Baseline: listening switched off. The switch must really close the stream.
click_voice_switch
for _ in $(seq 1 30); do [ "$(recording_streams)" -eq 0 ] && break; sleep 0.1; done
[ "$(recording_streams)" -eq 0 ] || { echo "$0: the voice switch did not stop the recording" >&2; exit 1; }
sleep 2
measure_span
IDLE_CPU=$SPAN_CPU
IDLE_RSS=$SPAN_RSS1
row "listening off" "-" "$SPAN_CPU" "$SPAN_RSS0" "$SPAN_RSS1" "$(result_text)"
echo "measured: listening switched off"

click_voice_switch
for _ in $(seq 1 30); do [ "$(recording_streams)" -ge 1 ] && break; sleep 0.1; done
[ "$(recording_streams)" -ge 1 ] || { echo "$0: the voice switch did not start the recording again" >&2; exit 1; }

for bed in "${BEDS[@]}"; do
  IFS='|' read -r name file down <<<"$bed"
  feed_command bed "$WORK/$file.wav" "$(under "$down")"
  sleep 2
  measure_span
  shown=$(result_text)
  row "$name" "-$down dB" "$SPAN_CPU" "$SPAN_RSS0" "$SPAN_RSS1" "$shown"
  echo "measured: $name, $down dB under the speech"
  # Back to a clear display for the next background.
  [ "$shown" = 0 ] || click_at $(( 330 / 15 + 36 )) $(( 2355 / 15 + 16 ))
done
kill -0 "$ORVIM_PID" 2>/dev/null || { echo "$0: the program ended during the run" >&2; exit 1; }
stop_orvim

# Second baseline: no sound server. The program reports that it cannot
# listen; once the report is answered it only shows its window.
(unset ORVIM_MIC_WAV; PULSE_SERVER=unix:/nonexistent exec "$ORVIM" >/dev/null 2>&1) &
ORVIM_PID=$!
box=$(wait_for_window "^Orvim$" 10)
[ -n "$box" ] || { echo "$0: no report from the program without a sound server" >&2; exit 1; }
xdotool windowfocus --sync "$box" key Return 2>/dev/null || xdotool key Return
sleep 2
# The subshell execs the program, so its pid is the program's.
measure_span
row "no sound server" "-" "$SPAN_CPU" "$SPAN_RSS0" "$SPAN_RSS1" "-"
NOSERVER_CPU=$SPAN_CPU
NOSERVER_RSS=$SPAN_RSS1
stop_orvim

echo
printf '%-18s %7s %7s %7s %9s %9s %7s  %s\n' background level "CPU %" "x idle" "RSS0 kB" "RSS1 kB" "x idle" display
for r in "${ROWS[@]}"; do
  IFS='|' read -r name level cpu rss0 rss1 display <<<"$r"
  # Ratios: CPU and the end RSS against the switched-off baseline.
  printf '%-18s %7s %7s %7s %9s %9s %7s  %s\n' "$name" "$level" "$cpu" "$(ratio "$cpu" "$IDLE_CPU")" \
    "$rss0" "$rss1" "$(ratio "$rss1" "$IDLE_RSS")" "$display"
done
echo
echo "levels are against the speech ($SPEECH_DB dBFS); idle baseline: listening switched off," \
  "$IDLE_CPU % of a core, $IDLE_RSS kB; without a sound server: $NOSERVER_CPU %, $NOSERVER_RSS kB"
