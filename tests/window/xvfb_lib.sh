# Helpers for the real-window tests: start the program, find its window,
# click, and read the result display through the clipboard. Sourced first
# thing, it re-runs the calling script inside an X server of its own, on the
# xcb platform, with an empty settings folder.

if [ -z "${ORVIM_IN_XVFB:-}" ]; then
  export ORVIM_IN_XVFB=1
  # The server picks a free display itself and says which (-displayfd), so
  # tests started side by side can never end up sharing one; -noreset keeps
  # it from resetting when the last client leaves, which would refuse the
  # next program started right after.
  display_file=$(mktemp)
  Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp -noreset 3>"$display_file" >/dev/null 2>&1 &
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
  if [ -z "${ORVIM_MIC_WAV:-}" ]; then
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
