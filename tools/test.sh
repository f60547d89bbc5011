#!/usr/bin/env bash
# Installs what is missing, builds everything with warnings as errors and runs
# the whole test suite headless (window tests start their own Xvfb server).
# Then the checks that keep it so, each in a build folder of its own: the
# whole suite again under AddressSanitizer and UndefinedBehaviorSanitizer, the
# speech tests under ThreadSanitizer, and every fuzzer for a bounded time
# (ORVIM_FUZZ_SECONDS, 60 by default). ORVIM_QUICK_TEST=1 stops after the
# first stage. The long soak session is run by hand: ctest -L soak.
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/setup.sh test
export QT_QPA_PLATFORM=offscreen
jobs=${ORVIM_TEST_JOBS:-$(nproc)}
stage() { echo "=== $1 ($(date -u +%H:%M:%S))"; }

stage "build and test"
cmake -S . -B build -G Ninja -DORVIM_WERROR=ON
cmake --build build
ctest --test-dir build --output-on-failure -j "$jobs" --timeout 900 -LE soak
[ "${ORVIM_QUICK_TEST:-}" = 1 ] && exit 0

supp=$PWD/tools/sanitizers
export ASAN_OPTIONS=detect_leaks=1:detect_stack_use_after_return=1
export LSAN_OPTIONS=suppressions=$supp/lsan.supp:print_suppressions=0
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1:suppressions=$supp/ubsan.supp
export TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1:suppressions=$supp/tsan.supp

stage "AddressSanitizer and UndefinedBehaviorSanitizer: build and test"
cmake -S . -B build-asan -G Ninja -DORVIM_WERROR=ON -DORVIM_SANITIZE=address,undefined
cmake --build build-asan
# The two window tests that feed the microphone in real time are left to the
# uninstrumented run: under AddressSanitizer the Whisper engine runs several
# times slower, so its results come after the tests have read the display.
# Their code paths run instrumented in the voice input and engine tests.
ctest --test-dir build-asan --output-on-failure -j "$jobs" --timeout 1800 -LE soak \
  -E '^window_voice_xvfb$|^window_voice_room_xvfb$'

stage "ThreadSanitizer: speech tests"
cmake -S . -B build-tsan -G Ninja -DORVIM_WERROR=ON -DORVIM_SANITIZE=thread
cmake --build build-tsan --target voice_speech_tests voice_single_word_tests voice_input_tests \
  speech_engine_interface_tests voice_engine_choice_tests
# Response-time checks of the UI thread are left to the uninstrumented run:
# ThreadSanitizer slows every thread several times over.
ctest --test-dir build-tsan --output-on-failure -j "$jobs" --timeout 1800 -L speech -E 'TheUiThreadKeepsAnswering'

stage "fuzzers (${ORVIM_FUZZ_SECONDS:-60} s each)"
CC=clang CXX=clang++ cmake -S . -B build-fuzz -G Ninja -DORVIM_WERROR=ON -DORVIM_FUZZ=ON \
  -DORVIM_FUZZ_SECONDS="${ORVIM_FUZZ_SECONDS:-60}"
cmake --build build-fuzz --target orvim_fuzzers
ctest --test-dir build-fuzz --output-on-failure -j "$jobs" -L fuzz
stage "done"
