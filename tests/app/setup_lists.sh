#!/usr/bin/env bash
# The run command installs only what building and running need: the test,
# fuzzing and model-adaptation toolchain is in the test command's list alone,
# and the test list holds everything the run list does.
# Usage: setup_lists.sh REPO_DIR
set -euo pipefail
REPO=$1
fail() { echo "FAIL: $*" >&2; exit 1; }

run_list=$(bash "$REPO/tools/setup.sh" --list run) || fail "setup.sh --list run failed"
test_list=$(bash "$REPO/tools/setup.sh" --list test) || fail "setup.sh --list test failed"
[ -n "$run_list" ] || fail "the run list is empty"

for p in $run_list; do
  grep -qx "$p" <<<"$test_list" || fail "$p is installed for running but not for testing"
done
for p in clang libclang-rt-14-dev festival flite espeak-ng festvox-kallpc16k sphinxtrain xvfb openbox \
         imagemagick pulseaudio xdotool; do
  ! grep -qx "$p" <<<"$run_list" || fail "the run command installs $p, which only the tests need"
  grep -qx "$p" <<<"$test_list" || fail "the test command does not install $p"
done
for p in cmake qt6-base-dev libpocketsphinx-dev pocketsphinx-en-us libpulse-dev; do
  grep -qx "$p" <<<"$run_list" || fail "the run command does not install $p"
done
grep -qx 'bash tools/setup.sh run' "$REPO/tools/run.sh" || fail "tools/run.sh does not install the run list"
grep -qx 'bash tools/setup.sh test' "$REPO/tools/test.sh" || fail "tools/test.sh does not install the test list"
# An unknown list is refused rather than taken for one of them.
if bash "$REPO/tools/setup.sh" --list everything >/dev/null 2>&1; then fail "an unknown list was accepted"; fi
echo "ok: run $(wc -l <<<"$run_list") packages, test $(wc -l <<<"$test_list")"
