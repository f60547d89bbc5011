#!/usr/bin/env bash
# The grammar ships beside the program. A source tree that lacks it does not
# configure, and the error names the file; one that loses it after
# configuring does not build.
# Usage: shipped_files.sh SOURCE_DIR
set -euo pipefail
SRC=$1
WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT
fail() { echo "FAIL: $*" >&2; [ -f "$WORK/log" ] && tail -n 20 "$WORK/log" >&2; exit 1; }

fresh_tree() {  # a copy of the sources, without build folders
  rm -rf "$WORK/src" "$WORK/build"
  mkdir "$WORK/src"
  tar -C "$SRC" --exclude='./build*' --exclude=./.git -cf - . | tar -C "$WORK/src" -xf -
}

for missing in voice/g.xml; do
  fresh_tree
  rm "$WORK/src/$missing"
  if cmake -S "$WORK/src" -B "$WORK/build" -G Ninja >"$WORK/log" 2>&1; then
    fail "the sources configured without $missing"
  fi
  grep -qF "$WORK/src/$missing is missing" "$WORK/log" || fail "the configure error does not name $missing"
  echo "ok: without $missing the sources do not configure"
done

fresh_tree
cmake -S "$WORK/src" -B "$WORK/build" -G Ninja >"$WORK/log" 2>&1 || fail "the whole sources did not configure"
rm "$WORK/src/voice/g.xml"
if cmake --build "$WORK/build" --target orvim_shipped_files >"$WORK/log" 2>&1; then
  fail "the files beside the program were made without voice/g.xml"
fi
grep -qF "g.xml" "$WORK/log" || fail "the build error does not name g.xml"
echo "ok: a file lost after configuring stops the build"
