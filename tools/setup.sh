#!/usr/bin/env bash
# Installs the Debian packages Orvim needs. Packages already present are
# skipped; apt-get runs through sudo when not root.
#   bash tools/setup.sh run          what building and running need (tools/run.sh)
#   bash tools/setup.sh test         that and what the tests add (tools/test.sh)
#   bash tools/setup.sh --list WHAT  prints the packages of run or test, one a line
set -euo pipefail

# Building (the default build has the tests and benchmarks in it) and running
# the calculator and the training window.
RUN_PACKAGES=(
  # build
  build-essential cmake pkg-config ninja-build
  qt6-base-dev qt6-base-dev-tools libgl-dev libxcb1-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  # speech: engine, model, capture, noise suppression
  libpocketsphinx-dev libsphinxbase-dev pocketsphinx-en-us
  libpulse-dev libspeexdsp-dev
  # fonts the window's look-alikes come from
  fonts-liberation fonts-comic-neue fonts-dejavu-core
)

# What the tests, the fuzzers, the benchmarks' corpora and the model tools add.
TEST_PACKAGES=(
  # headless and real-window tests
  xvfb xauth xdotool xclip imagemagick x11-utils openbox
  # speech test audio
  pocketsphinx-testdata espeak-ng flite festival sox
  # a sound server of the tests' own, with a pipe for a microphone (voice room test)
  pulseaudio pulseaudio-utils
  # adapting the acoustic model (the training program's "Adapt to my voice",
  # tools/adapt-speech-model): features and MAP
  sphinxbase-utils sphinxtrain pocketsphinx
  festvox-kallpc16k festvox-kdlpc16k festvox-us-slt-hts python3
  # packaging
  dpkg-dev file
  # fuzzing: clang with libFuzzer and the sanitizer run-times
  clang libclang-rt-14-dev
)

list=false
if [ "${1:-}" = --list ]; then
  list=true
  shift
fi
case "${1:-test}" in
  run) PACKAGES=("${RUN_PACKAGES[@]}") ;;
  test) PACKAGES=("${RUN_PACKAGES[@]}" "${TEST_PACKAGES[@]}") ;;
  *) echo "usage: bash tools/setup.sh [--list] run|test" >&2; exit 2 ;;
esac
if $list; then
  printf '%s\n' "${PACKAGES[@]}"
  exit 0
fi

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

SUDO=""
if [ "$(id -u)" -ne 0 ]; then
  SUDO="sudo"
fi
echo "Installing: ${missing[*]}"
$SUDO apt-get update -qq
DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
