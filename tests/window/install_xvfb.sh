#!/usr/bin/env bash
# Installs the build into a temporary prefix, checks the layout a desktop
# expects, and starts the installed program through its launcher in a real X
# server: its window must appear without any error box (so it found its
# grammar beside it).
# Usage: install_xvfb.sh BUILD_DIR
set -euo pipefail

# Re-runs this script inside its own X server, then gives the helpers.
source "$(dirname "$0")/xvfb_lib.sh"

BUILD=$1
PREFIX=$(mktemp -d)
trap 'rm -rf "$PREFIX"' EXIT
cmake --install "$BUILD" --prefix "$PREFIX" >/dev/null
for f in bin/orvim lib/orvim/orvim lib/orvim/g.xml share/applications/orvim.desktop \
         bin/orvim-voice-training lib/orvim/orvim-voice-training share/applications/orvim-voice-training.desktop \
         share/icons/hicolor/scalable/apps/orvim.svg; do
  [ -e "$PREFIX/$f" ] || { echo "FAIL: $f not installed" >&2; exit 1; }
done
echo "ok: installed layout"

# Started from another folder, through a symbolic link, as a menu would.
ln -s "$PREFIX/bin/orvim" "$PREFIX/orvim-link"
cd /
ORVIM_LOG=$PREFIX/log start_orvim "$PREFIX/orvim-link"
if xdotool search --onlyvisible --name "^Orvim$" >/dev/null 2>&1; then
  echo "FAIL: the installed program showed an error box" >&2
  import -window root "$BUILD/screenshots/install-error.png" || true
  stop_orvim
  exit 1
fi
echo "ok: the installed program started without an error"

# Ctrl+Shift+V in the installed calculator starts the installed training
# program beside it, which finds its grammar there too.
export XDG_DATA_HOME=$PREFIX/data
xdotool windowfocus --sync "$WID" 2>/dev/null || true
xdotool key ctrl+shift+v
TRAINING=$(wait_for_window "^Orvim Voice Training$" 20)
if [ -z "$TRAINING" ]; then
  echo "FAIL: Ctrl+Shift+V did not open the voice training window" >&2
  import -window root "$BUILD/screenshots/install-training-fail.png" || true
  stop_orvim
  exit 1
fi
echo "ok: Ctrl+Shift+V starts the installed voice training program"
xdotool windowclose "$TRAINING" 2>/dev/null || xdotool windowkill "$TRAINING" 2>/dev/null || true
stop_orvim

# The training program's launcher, from another folder through a link.
ln -s "$PREFIX/bin/orvim-voice-training" "$PREFIX/training-link"
"$PREFIX/training-link" >"$PREFIX/training.log" 2>&1 &
TRAINING_PID=$!
if [ -z "$(wait_for_window "^Orvim Voice Training$" 20)" ]; then
  echo "FAIL: the installed training program did not open its window" >&2
  tail -n 20 "$PREFIX/training.log" >&2
  kill "$TRAINING_PID" 2>/dev/null || true
  exit 1
fi
kill "$TRAINING_PID"
wait "$TRAINING_PID" 2>/dev/null || true
echo "ok: the installed training program starts through its launcher"
