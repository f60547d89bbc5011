#!/usr/bin/env bash
# The speech engine as a user chooses it, through the real program in a real
# X server: "orvim --engine whisper" runs the Whisper model from the hub's
# cache (tools/setup.sh fetches it) and hears a spoken command; named with a
# model folder that is not there, it says so on the status line and the same
# command is heard by PocketSphinx. Screenshots of both.
# Usage: voice_engine_xvfb.sh ORVIM_EXECUTABLE REPO_DIR SCREENSHOT_DIR
set -euo pipefail

ORVIM=$1
REPO=$2
SHOTS=$3
mkdir -p "$SHOTS"
AUDIO=$(mktemp -d)
"$REPO/tools/make-test-audio" "$AUDIO" >/dev/null
source "$(dirname "$0")/xvfb_lib.sh"

fail() { echo "FAIL: $*" >&2; stop_orvim; exit 1; }

wait_for_result() {  # expected what
  local deadline=$(( $(date +%s) + 15 )) got=""
  while [ "$(date +%s)" -le "$deadline" ]; do
    sleep 0.5
    got=$(result_text)
    [ "$got" = "$1" ] && { echo "ok: $2 leaves $1"; return 0; }
  done
  import -window root "$SHOTS/voice-engine-fail.png" || true
  fail "$2: the display shows '$got', expected '$1'"
}

# The clip with three seconds of silence before it, so that the model has
# loaded (off the window's thread, after the first paint) before it is said.
CLIP=$AUDIO/late-five-plus-three-equals.wav
sox "$AUDIO/five-plus-three-equals.wav" "$CLIP" pad 3 0

ORVIM_MIC_WAV=$CLIP start_orvim "$ORVIM" --engine whisper
wait_for_result 8 "'five plus three equals' heard by Whisper"
import -window root "$SHOTS/voice-engine-whisper.png"
stop_orvim

ORVIM_MIC_WAV=$CLIP start_orvim "$ORVIM" --engine whisper --whisper-model /nonexistent/whisper-model
# Before the command is said: the status line says why PocketSphinx runs.
sleep 1
import -window root "$SHOTS/voice-engine-fallback-notice.png"
wait_for_result 8 "'five plus three equals' heard by PocketSphinx in Whisper's place"
import -window root "$SHOTS/voice-engine-fallback.png"
stop_orvim
echo "voice_engine_xvfb: all checks passed"
