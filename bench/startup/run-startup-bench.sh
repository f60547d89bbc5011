#!/usr/bin/env bash
# Runs the start-up benchmark in its own X server.
# Usage: run-startup-bench.sh BUILD_DIR [RUNS]
# ORVIM_STARTUP_ENGINE=whisper starts the calculator with the Whisper engine
# asked for in its settings (its model is loaded after the first paint).
set -euo pipefail
BUILD=${1:-build}
unset QT_QPA_PLATFORM
export XDG_CONFIG_HOME
XDG_CONFIG_HOME=$(mktemp -d)
if [ -n "${ORVIM_STARTUP_ENGINE:-}" ]; then
  mkdir -p "$XDG_CONFIG_HOME/Orvim"
  printf '[speech]\nengine=%s\n' "$ORVIM_STARTUP_ENGINE" >"$XDG_CONFIG_HOME/Orvim/Orvim.ini"
fi
# No sound server here: the microphone is a second of silence.
export ORVIM_MIC_WAV
ORVIM_MIC_WAV=$(mktemp --suffix=.wav)
sox -n -r 16000 -c 1 -b 16 "$ORVIM_MIC_WAV" trim 0 1
exec xvfb-run -a -s "-screen 0 1024x768x24 -noreset" "$BUILD/bench/startup/startup-bench" \
  "$BUILD/app/orvim" "$BUILD/bench/startup/startup-baseline" "${2:-15}"
