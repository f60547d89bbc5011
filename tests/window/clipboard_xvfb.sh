#!/usr/bin/env bash
# Paste in the real program against owners that misbehave: one that never
# answers (Ctrl+V, Shift+Insert and the middle click each return at once and
# nothing is typed), and one that offers 10 MB of digits (refused unread; the
# display keeps its number). After each the window answers a key at once.
# Usage: clipboard_xvfb.sh ORVIM_EXECUTABLE SILENT_OWNER SCREENSHOT_DIR
set -euo pipefail

ORVIM=$1
SILENT=$2
SHOTS=$3
mkdir -p "$SHOTS"
source "$(dirname "$0")/xvfb_lib.sh"

OWNER_PID=""
cleanup() {
  [ -n "$OWNER_PID" ] && kill "$OWNER_PID" 2>/dev/null || true
  stop_orvim 2>/dev/null || true
}
trap cleanup EXIT
fail() { echo "FAIL: $*" >&2; import -window root "$SHOTS/clipboard-fail.png" 2>/dev/null || true; exit 1; }

now_ms() { date +%s%3N; }

# Types a digit and waits until the display shows the expected text: the
# milliseconds that took. A window frozen by the paste (an owner that never
# answers held it 15 s a press) takes far longer than the limit.
answer_time() {  # digit expected
  local start took
  start=$(now_ms)
  xdotool mousemove $((WIN_X + 180)) $((WIN_Y + 250))
  xdotool type --delay 0 "$1"
  for _ in $(seq 1 100); do
    if [ "$(result_text)" = "$2" ]; then
      took=$(($(now_ms) - start))
      [ "$took" -lt 4000 ] || fail "the window took $took ms to show $2: it was frozen"
      echo "$took"
      return 0
    fi
  done
  fail "the display never showed $2 (it shows '$(result_text)')"
}

start_orvim "$ORVIM"
xdotool mousemove $((WIN_X + 180)) $((WIN_Y + 250))
xdotool type --delay 30 "4"
expect_result 4 "typing 4"

# 1. An owner that never answers: three pastes, then a key.
"$SILENT" >"$SHOTS/silent-owner.log" 2>&1 &
OWNER_PID=$!
for _ in $(seq 1 50); do grep -q ready "$SHOTS/silent-owner.log" 2>/dev/null && break; sleep 0.1; done
grep -q ready "$SHOTS/silent-owner.log" || fail "the silent owner did not start"
start=$(now_ms)
xdotool mousemove $((WIN_X + 180)) $((WIN_Y + 250))
xdotool key --delay 30 ctrl+v shift+Insert
xdotool mousemove $((WIN_X + 180)) $((WIN_Y + 75)) click 2
took=$(answer_time 5 45) || exit 1
echo "ok: three pastes from an owner that never answers, then 5: the display shows 45 after $(( $(now_ms) - start )) ms (the key itself $took ms)"
sleep 1.5   # every read has given up
[ "$(result_text)" = 45 ] || fail "a late answer changed the display to '$(result_text)'"
import -window root "$SHOTS/clipboard-silent-owner.png"
kill "$OWNER_PID"
wait "$OWNER_PID" 2>/dev/null || true
OWNER_PID=""

# 2. Ten megabytes of digits on the clipboard: refused, the display keeps 45.
head -c 10000000 /dev/zero | tr '\0' '7' | xclip -selection clipboard 2>/dev/null
sleep 0.3
start=$(now_ms)
xdotool mousemove $((WIN_X + 180)) $((WIN_Y + 250))
xdotool key --delay 30 ctrl+v
took=$(answer_time 6 456) || exit 1
echo "ok: Ctrl+V of 10 MB of digits is refused; 6 then shows 456 after $(( $(now_ms) - start )) ms"
import -window root "$SHOTS/clipboard-ten-megabytes.png"

# 3. A number still pastes.
printf '%s' "1e3" | xclip -selection clipboard
sleep 0.2
xdotool mousemove $((WIN_X + 180)) $((WIN_Y + 250))
xdotool key --delay 30 ctrl+v
sleep 0.3
expect_result 1000 "Ctrl+V of 1e3"
echo "clipboard test passed"
