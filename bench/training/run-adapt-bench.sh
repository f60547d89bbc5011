#!/usr/bin/env bash
# How long adapting the speech model to a speaker takes: TAKES takes (50 by
# default) of the training phrases by synthetic voices, adapted by
# orvim-voice-training --adapt, without and with its check of every take by
# the recogniser, against the feature extraction of the same takes alone
# (sphinx_fe, the first step of any adaptation) measured in the same run.
# Usage: run-adapt-bench.sh BUILD_DIR [TAKES]
set -euo pipefail
BUILD=${1:-build}
COUNT=${2:-50}
PROGRAM=$BUILD/app/orvim-voice-training
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/takes" "$work/features"
voices=("flite kal" "flite slt" "espeak-ng en-us" "flite rms" "espeak-ng en-gb")
n=0
while [ "$n" -lt "$COUNT" ]; do
  while IFS= read -r phrase && [ "$n" -lt "$COUNT" ]; do
    read -r synth voice <<<"${voices[$((n % ${#voices[@]}))]}"
    wav=$(printf "take%03d.wav" "$n")
    if [ "$synth" = flite ]; then
      flite -voice "$voice" -t "$phrase" -o "$work/raw.wav"
    else
      espeak-ng -v "$voice" -w "$work/raw.wav" "$phrase"
    fi
    sox -R "$work/raw.wav" -r 16000 -c 1 -b 16 -e signed-integer "$work/takes/$wav" channels 1 rate -v 16000 \
      gain -n -6 pad 0.5 0.5
    printf '%s\t%s\n' "$wav" "$phrase" >>"$work/takes/takes.tsv"
    n=$((n + 1))
  done < <("$PROGRAM" --phrases)
done

seconds() {
  local start end
  start=$(date +%s%N)
  "$@" >/dev/null 2>&1
  end=$(date +%s%N)
  awk -v ns=$((end - start)) 'BEGIN { printf "%.3f", ns / 1e9 }'
}
cut -f1 "$work/takes/takes.tsv" | sed 's/\.wav$//' >"$work/fileids"
model=$(dirname "$(readlink -f "$PROGRAM")")/model
[ -d "$model" ] || model=/usr/share/pocketsphinx/model/en-us/en-us
baseline=$(seconds sphinx_fe -argfile "$model/feat.params" -samprate 16000 -c "$work/fileids" -di "$work/takes" \
  -do "$work/features" -ei wav -eo mfc -mswav yes)
adapt=$(seconds "$PROGRAM" --adapt "$work/takes" --out "$work/out/model" --no-hearing-check)
checked=$(seconds "$PROGRAM" --adapt "$work/takes" --out "$work/out/model")
[ -f "$work/out/model/means" ] || { echo "the adaptation failed" >&2; exit 1; }
awk -v n="$COUNT" -v f="$baseline" -v a="$adapt" -v c="$checked" 'BEGIN {
  printf "takes=%d features_s=%.2f adapt_s=%.2f adapt_over_features=%.1f checked_adapt_s=%.2f checked_over_features=%.1f\n",
    n, f, a, a / f, c, c / f }'
