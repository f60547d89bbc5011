#!/usr/bin/env bash
# Installs the Debian packages Orvim needs, then fetches the Whisper speech
# model into the model hub's standard cache. Packages already present are
# skipped; apt-get runs through sudo when not root.
#   bash tools/setup.sh run          what building and running need (tools/run.sh)
#   bash tools/setup.sh test         that and what the tests add (tools/test.sh)
#   bash tools/setup.sh --list WHAT  prints the packages of run or test, one a line
# ORVIM_WHISPER_MODELS names more models to fetch than the one the calculator
# looks for (hub names, blank-separated); ORVIM_NO_MODEL_DOWNLOAD=1 skips the
# download. The hub client's own HF_HUB_* and HF_HOME settings apply.
set -euo pipefail

# Building (the default build has the tests and benchmarks in it) and running
# the calculator and the training window.
RUN_PACKAGES=(
  # build
  build-essential cmake pkg-config ninja-build
  qt6-base-dev qt6-base-dev-tools libgl-dev libxcb1-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  # the Whisper engine's linear algebra
  libeigen3-dev
  # speech: engine, model, capture, noise suppression
  libpocketsphinx-dev libsphinxbase-dev pocketsphinx-en-us
  libpulse-dev libspeexdsp-dev
  # fonts the window's look-alikes come from
  fonts-liberation fonts-comic-neue fonts-dejavu-core
  # the model hub's client for fetching the Whisper model (from PyPI, if hf is missing)
  python3-pip
)

# What the tests, the fuzzers, the benchmarks' corpora and the model tools add.
TEST_PACKAGES=(
  # headless and real-window tests; Qt's platform interface switches
  # accessibility events on in the headless tests
  xvfb xauth xdotool xclip imagemagick x11-utils openbox qt6-base-private-dev
  # the screen reader and the accessibility bus, for the tests of what a
  # person who cannot see the window hears
  orca at-spi2-core python3-pyatspi dbus-x11
  # speech test audio
  pocketsphinx-testdata espeak-ng flite festival sox
  # checking the real-recording corpora (tests/voice/real_corpus_test.py)
  python3-numpy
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

if [ ${#missing[@]} -gt 0 ]; then
  SUDO=""
  if [ "$(id -u)" -ne 0 ]; then
    SUDO="sudo"
  fi
  echo "Installing: ${missing[*]}"
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

# The Whisper model, by its name on the model hub (huggingface.co), with the
# hub's own command-line client (hf, from the huggingface_hub package on
# PyPI) into its standard cache (~/.cache/huggingface/hub unless HF_HUB_CACHE
# or HF_HOME say otherwise; HF_HUB_* variables in the environment pass
# through), where the calculator finds it and the Whisper end-to-end test
# runs it. Only the files the program reads: the weights as safetensors, the
# configuration and the tokenizer. The program itself never downloads anything.
[ "${ORVIM_NO_MODEL_DOWNLOAD:-}" = 1 ] && exit 0
default_model=$(sed -n 's/^inline constexpr const char\* kDefaultWhisperModel = "\(.*\)";$/\1/p' \
  "$(dirname "$0")/../voice/EngineChoice.h")
export PATH="$HOME/.local/bin:$PATH"
if ! command -v hf >/dev/null; then
  echo "Installing the model hub's client (huggingface_hub) from PyPI"
  python3 -m pip install --user --quiet huggingface_hub ||
    python3 -m pip install --user --quiet --break-system-packages huggingface_hub
fi
for model in $default_model ${ORVIM_WHISPER_MODELS:-}; do
  if ! hf download "$model" config.json generation_config.json preprocessor_config.json model.safetensors \
    tokenizer.json tokenizer_config.json vocab.json merges.txt added_tokens.json special_tokens_map.json \
    normalizer.json --quiet >/dev/null; then
    echo "$0: $model could not be fetched; voice runs on PocketSphinx and the Whisper end-to-end test fails" >&2
  fi
done
