# Helpers for the real-window tests: start the program, find its window,
# click, and read the result display through the clipboard. Sourced first
# thing, it re-runs the calling script inside an X server of its own (a
# screen of ORVIM_XVFB_SCREEN, 1024x768x24 unless set), on the
# xcb platform, with an empty settings folder.

if [ -z "${ORVIM_IN_XVFB:-}" ]; then
  export ORVIM_IN_XVFB=1
  # The server picks a free display itself and says which (-displayfd), so
  # tests started side by side can never end up sharing one; -noreset keeps
  # it from resetting when the last client leaves, which would refuse the
  # next program started right after.
  display_file=$(mktemp)
  Xvfb -displayfd 3 -screen 0 "${ORVIM_XVFB_SCREEN:-1024x768x24}" -nolisten tcp -noreset 3>"$display_file" >/dev/null 2>&1 &
  xvfb_pid=$!
  for _ in $(seq 1 100); do
    [ -s "$display_file" ] && break
    sleep 0.05
  done
  if [ ! -s "$display_file" ]; then
    echo "FAIL: Xvfb did not start" >&2
    exit 1
  fi
  export DISPLAY=":$(tr -d '[:space:]' <"$display_file")"
  rm -f "$display_file"
  status=0
  "$0" "$@" || status=$?
  kill "$xvfb_pid" 2>/dev/null || true
  wait "$xvfb_pid" 2>/dev/null || true
  exit "$status"
fi
unset QT_QPA_PLATFORM
export XDG_CONFIG_HOME
XDG_CONFIG_HOME=$(mktemp -d)

start_orvim() {  # executable [args]
  # Test machines have no sound server: unless a test brings its own
  # recording, the microphone is a second of silence.
  if [ -z "${ORVIM_MIC_WAV:-}" ] && [ "${XVFB_CAPTURE:-}" != sound-server ]; then
    ORVIM_MIC_WAV=$(mktemp --suffix=.wav)
    sox -n -r 16000 -c 1 -b 16 "$ORVIM_MIC_WAV" trim 0 1
    export ORVIM_MIC_WAV
  fi
  ORVIM_LOG=${ORVIM_LOG:-$(mktemp --suffix=.log)}
  "$@" >"$ORVIM_LOG" 2>&1 &
  ORVIM_PID=$!
  WID=$(wait_for_window "^Voice-Driven Calculator$" 30)
  if [ -z "$WID" ]; then
    echo "FAIL: the main window did not appear" >&2
    if kill -0 "$ORVIM_PID" 2>/dev/null; then echo "(the program is still running)" >&2; else echo "(the program ended)" >&2; fi
    tail -n 20 "$ORVIM_LOG" >&2
    xdotool search --onlyvisible --name "." getwindowname %@ >&2 2>/dev/null || true
    exit 1
  fi
  sleep 0.5
  locate_main_window
}

# The id of the first visible window whose name matches, waiting up to the
# given seconds; empty when none appeared.
wait_for_window() {  # name-pattern seconds
  local id="" tries=$(( $2 * 10 ))
  for _ in $(seq 1 "$tries"); do
    id=$(xdotool search --onlyvisible --name "$1" 2>/dev/null | head -1 || true)
    [ -n "$id" ] && break
    sleep 0.1
  done
  echo "$id"
}

# WIN_X and WIN_Y: where the main window WID stands now.
locate_main_window() {
  eval "$(xdotool getwindowgeometry --shell "$WID")"
  WIN_X=$X
  WIN_Y=$Y
}

stop_orvim() {
  if kill -0 "$ORVIM_PID" 2>/dev/null; then
    kill "$ORVIM_PID"
    wait "$ORVIM_PID" 2>/dev/null || true
  fi
}

click_at() {  # x y relative to the window
  xdotool mousemove $((WIN_X + $1)) $((WIN_Y + $2)) click 1
  sleep 0.15
}

result_text() {
  # Select the whole result display and copy it, as a user would.
  click_at 180 75
  xdotool key --delay 30 ctrl+a ctrl+c
  sleep 0.2
  xclip -o -selection clipboard 2>/dev/null || true
}

expect_result() {  # expected what
  local got
  got=$(result_text)
  if [ "$got" != "$1" ]; then
    echo "FAIL: after $2 the result display shows '$got', expected '$1'" >&2
    stop_orvim
    exit 1
  fi
  echo "ok: after $2 the display shows $1"
}

# The program listening to the sound server named by PULSE_SERVER, through its
# real capture path: no recording is put in place of the microphone.
start_orvim_on_sound_server() {  # executable [args]
  local XVFB_CAPTURE=sound-server
  unset ORVIM_MIC_WAV
  start_orvim "$@"
}

# A PulseAudio server of the test's own in the given folder, whose default
# source is a pipe (ROOM_FIFO) fed by tools/feed-pipe-source. It runs in user
# mode with a private home and runtime folder, so it needs no system service
# and no session; as root it warns that it is not meant to run so, and works.
# Exports PULSE_SERVER for everything started afterwards.
start_room_server() {  # folder
  ROOM_DIR=$1
  ROOM_FIFO=$ROOM_DIR/source.fifo
  mkdir -p "$ROOM_DIR/home" "$ROOM_DIR/runtime" "$ROOM_DIR/state"
  chmod 700 "$ROOM_DIR/runtime"
  (cd "$ROOM_DIR" && HOME=$ROOM_DIR/home XDG_RUNTIME_DIR=$ROOM_DIR/runtime \
     PULSE_RUNTIME_PATH=$ROOM_DIR/runtime PULSE_STATE_PATH=$ROOM_DIR/state \
     exec pulseaudio -n --daemonize=no --system=no --exit-idle-time=-1 --disallow-exit \
       --use-pid-file=no --log-target=stderr \
       -L module-null-sink \
       -L "module-pipe-source source_name=room file=$ROOM_FIFO format=s16le rate=16000 channels=1" \
       -L "module-native-protocol-unix socket=$ROOM_DIR/native auth-anonymous=1") \
    >"$ROOM_DIR/pulseaudio.log" 2>&1 &
  ROOM_SERVER_PID=$!
  export PULSE_SERVER=unix:$ROOM_DIR/native
  for _ in $(seq 1 100); do
    pactl info >/dev/null 2>&1 && [ -p "$ROOM_FIFO" ] && break
    sleep 0.1
  done
  if ! pactl set-default-source room 2>/dev/null; then
    echo "FAIL: the sound server did not start" >&2
    tail -n 20 "$ROOM_DIR/pulseaudio.log" >&2
    exit 1
  fi
}

stop_room_server() {
  if [ -n "${ROOM_SERVER_PID:-}" ] && kill -0 "$ROOM_SERVER_PID" 2>/dev/null; then
    kill "$ROOM_SERVER_PID"
    wait "$ROOM_SERVER_PID" 2>/dev/null || true
  fi
}

# Starts the feeder on the room's pipe with a background bed; control lines
# go to it through feed_command. Its events are logged to ROOM_DIR/feed.log.
start_room_feeder() {  # feeder-executable bed-file bed-level-dbfs
  ROOM_FEED_LOG=$ROOM_DIR/feed.log
  : >"$ROOM_FEED_LOG"
  mkfifo "$ROOM_DIR/feed.control"
  "$1" run --fifo "$ROOM_FIFO" --bed "$2" "$3" --log "$ROOM_FEED_LOG" <"$ROOM_DIR/feed.control" &
  ROOM_FEEDER_PID=$!
  exec {ROOM_FEED_FD}>"$ROOM_DIR/feed.control"
}

feed_command() {  # words of one control line
  echo "$*" >&"$ROOM_FEED_FD"
}

stop_room_feeder() {
  if [ -n "${ROOM_FEEDER_PID:-}" ] && kill -0 "$ROOM_FEEDER_PID" 2>/dev/null; then
    feed_command quit 2>/dev/null || true
    exec {ROOM_FEED_FD}>&-
    wait "$ROOM_FEEDER_PID" 2>/dev/null || true
  fi
}

# Plays a clip over the bed and returns once the feeder has sent its end.
say_into_room() {  # clip [gain-db]
  local before
  before=$(grep -c " say-end " "$ROOM_FEED_LOG" || true)
  feed_command say "$@"
  for _ in $(seq 1 300); do
    [ "$(grep -c " say-end " "$ROOM_FEED_LOG" || true)" -gt "$before" ] && return 0
    sleep 0.05
  done
  echo "FAIL: the feeder did not finish playing $1" >&2
  return 1
}

# A scratch folder in $WORK for a test in a room; on exit the program, the
# feeder and the sound server are stopped and the folder removed.
make_room_work() {
  WORK=$(mktemp -d)
  trap room_cleanup EXIT
}
room_cleanup() {
  stop_orvim 2>/dev/null || true
  stop_room_feeder
  stop_room_server
  rm -rf "$WORK"
}
