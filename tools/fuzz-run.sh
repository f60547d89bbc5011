#!/usr/bin/env bash
# Runs one libFuzzer fuzzer for a bounded time: its corpus starts from the
# target's seeds and saved regression inputs, memory is capped, an input that
# runs too long counts as a finding. A finding (a crash, a leak, a time-out,
# memory past the cap) fails the run; the input is left in WORK_DIR/ to be
# copied into the target's regressions/ folder.
# Usage: fuzz-run.sh FUZZER TARGET_SOURCE_DIR WORK_DIR [SECONDS] [extra libFuzzer flags]
set -euo pipefail
fuzzer=$1 target_dir=$2 work=$3 seconds=${4:-60}
shift 4 || shift $#
mkdir -p "$work/corpus" "$work/tmp"
# Scratch files of the targets; a crashed run leaves them here, not in /tmp.
rm -rf "${work:?}/tmp/"*
export TMPDIR=$work/tmp
cp -n "$target_dir"/seeds/* "$work/corpus/" 2>/dev/null || true
if [ -d "$target_dir/regressions" ]; then cp -n "$target_dir"/regressions/* "$work/corpus/" 2>/dev/null || true; fi
here=$(cd "$(dirname "$0")" && pwd)
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1}
export LSAN_OPTIONS=${LSAN_OPTIONS:-suppressions=$here/sanitizers/lsan.supp:print_suppressions=0}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1:suppressions=$here/sanitizers/ubsan.supp}
status=0
"$fuzzer" -max_total_time="$seconds" -rss_limit_mb=1024 -malloc_limit_mb=512 -timeout=10 \
  -max_len=8192 -print_final_stats=1 -artifact_prefix="$work/" "$@" "$work/corpus" 2>"$work/log" || status=$?
grep -E "^stat::number_of_executed_units|^stat::peak_rss_mb|^#[0-9]+ +DONE" "$work/log" || true
if [ "$status" -ne 0 ]; then
  tail -n 60 "$work/log"
  echo "FINDING in $(basename "$fuzzer"): input saved under $work/" >&2
  exit 1
fi
echo "no finding in $(basename "$fuzzer")"
