#!/usr/bin/env bash
# Installs every Debian package that building, running and testing Orvim needs.
# Packages already present are skipped; apt-get runs through sudo when not root.
set -euo pipefail

PACKAGES=(
  # build
  build-essential cmake pkg-config ninja-build
  qt6-base-dev qt6-base-dev-tools libgl-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  # Whisper inference: linear algebra
  libeigen3-dev
  # speech: engine, model, capture, noise suppression
  libpocketsphinx-dev libsphinxbase-dev pocketsphinx-en-us
  libpulse-dev libspeexdsp-dev
  # fonts the window's look-alikes come from
  fonts-liberation fonts-comic-neue fonts-dejavu-core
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
  # adapting the acoustic model (tools/adapt-speech-model): features and MAP
  sphinxbase-utils sphinxtrain pocketsphinx
  festvox-kallpc16k festvox-kdlpc16k festvox-us-slt-hts python3
  # pip for the model hub's client (huggingface_hub), which fetches the Whisper test model
  python3-pip
  # packaging
  dpkg-dev file
  # fuzzing: clang with libFuzzer and the sanitizer run-times
  clang libclang-rt-14-dev
)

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

# Test data: the Whisper model the end-to-end test runs (openai/whisper-tiny.en,
# about 150 MB) from the model hub into the standard cache (HF_HUB_CACHE,
# HF_HOME, ~/.cache/huggingface/hub), with the hub's own command line from
# PyPI (huggingface_hub). HF_HUB_* variables in the environment pass through.
export PATH="$HOME/.local/bin:$PATH"
if ! command -v hf >/dev/null; then
  python3 -m pip install --quiet --user huggingface_hub ||
    python3 -m pip install --quiet --user --break-system-packages huggingface_hub
fi
if ! hf download openai/whisper-tiny.en --quiet >/dev/null; then
  echo "$0: openai/whisper-tiny.en could not be fetched; the Whisper end-to-end test will fail" >&2
fi
