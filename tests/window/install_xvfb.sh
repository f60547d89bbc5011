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
for f in bin/orvim lib/orvim/orvim lib/orvim/g.xml lib/orvim/model/means share/applications/orvim.desktop \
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
stop_orvim
