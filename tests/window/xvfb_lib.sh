# Helpers for the real-window tests: start the program, find its window,
# click, and read the result display through the clipboard. Sourced first
# thing, it re-runs the calling script inside an X server of its own, on the
# xcb platform, with an empty settings folder.

if [ -z "${ORVIM_IN_XVFB:-}" ]; then
  export ORVIM_IN_XVFB=1
  # A random first display number, so that tests started side by side do not
  # both pick the lowest free one.
  exec xvfb-run -a -n $((100 + RANDOM % 800)) -s "-screen 0 1024x768x24" "$0" "$@"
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
  "$@" >"${ORVIM_LOG:-/dev/null}" 2>&1 &
  ORVIM_PID=$!
  WID=""
  for _ in $(seq 1 100); do
    WID=$(xdotool search --onlyvisible --name "^Voice-Driven Calculator$" 2>/dev/null | head -1 || true)
    [ -n "$WID" ] && break
    sleep 0.1
  done
  if [ -z "$WID" ]; then
    echo "FAIL: the main window did not appear" >&2
    exit 1
  fi
  sleep 0.5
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
