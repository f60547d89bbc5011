#!/usr/bin/env bash
# The real program's command line: --help and --version print and exit 0
# without opening a window (on a headless platform a window would never let
# the program return); an unknown option prints one line of error and the
# usage to standard error and exits 2.
# Usage: command_line.sh ORVIM_EXECUTABLE
set -euo pipefail
ORVIM=$1
fail() { echo "FAIL: $*" >&2; exit 1; }
export QT_QPA_PLATFORM=offscreen
out=$(mktemp)
err=$(mktemp)
trap 'rm -f "$out" "$err"' EXIT

expect() {  # code args...
  local want=$1 code=0
  shift
  timeout 10 "$ORVIM" "$@" >"$out" 2>"$err" || code=$?
  [ "$code" -eq "$want" ] || fail "orvim $* exited $code, expected $want (124: it did not return)"
}

expect 0 --help
head -1 "$out" | grep -q '^usage: orvim \[--help | --version\]' || fail "--help printed: $(head -1 "$out")"
[ ! -s "$err" ] || fail "--help wrote to standard error"
expect 0 --version
grep -qx 'orvim [0-9][0-9.]*' "$out" || fail "--version printed: $(cat "$out")"
expect 2 --frobnicate
[ ! -s "$out" ] || fail "an unknown option wrote to standard output"
[ "$(head -1 "$err")" = "orvim: unknown option --frobnicate" ] || fail "the error reads: $(head -1 "$err")"
grep -q '^usage: orvim' "$err" || fail "an unknown option does not show the usage"
# An engine option without its value is refused the same way.
expect 2 --engine
[ "$(head -1 "$err")" = "orvim: --engine needs a value" ] || fail "the error reads: $(head -1 "$err")"
echo "ok: --help, --version and an unknown option"
