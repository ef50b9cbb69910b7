#!/usr/bin/env bash
# Lane: builds the toolkit-free cores and their tests with ThreadSanitizer and runs the test
# executables that use threads: those labelled "threads" (quarvel_add_test ... LABELS threads).
# Usage: bash scripts/lanes.d/tsan.sh ROOT JOBS
set -euo pipefail
ROOT=${1:?root}
JOBS=${2:-$(nproc)}
BUILD="$ROOT/build-tsan"

cmake -S "$ROOT" -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUARVEL_BUILD_GUI=OFF \
  -DQUARVEL_SANITIZE=thread >/dev/null
cmake --build "$BUILD" -j "$JOBS"
# halt_on_error: the first race fails the test and so the lane.
TSAN_OPTIONS="halt_on_error=1:second_deadlock_stack=1:history_size=4" \
  ctest --test-dir "$BUILD" --output-on-failure -j "$JOBS" --timeout 900 -L threads \
  --no-tests=error
