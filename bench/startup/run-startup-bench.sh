#!/usr/bin/env bash
# Runs the start-up benchmark in its own X server.
# Usage: run-startup-bench.sh BUILD_DIR [RUNS]
set -euo pipefail
BUILD=${1:-build}
unset QT_QPA_PLATFORM
export XDG_CONFIG_HOME
XDG_CONFIG_HOME=$(mktemp -d)
# No sound server here: the microphone is a second of silence.
export ORVIM_MIC_WAV
ORVIM_MIC_WAV=$(mktemp --suffix=.wav)
sox -n -r 16000 -c 1 -b 16 "$ORVIM_MIC_WAV" trim 0 1
exec xvfb-run -a -s "-screen 0 1024x768x24 -noreset" "$BUILD/bench/startup/startup-bench" \
  "$BUILD/app/orvim" "$BUILD/bench/startup/startup-baseline" "${2:-15}"
