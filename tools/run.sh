#!/usr/bin/env bash
# Installs what building and running need and is missing, builds Orvim and
# starts it.
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/setup.sh run
cmake -S . -B build -G Ninja
cmake --build build --target orvim
exec ./build/app/orvim "$@"
