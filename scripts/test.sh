#!/usr/bin/env bash
# Installs what is needed, builds Quarvel and runs every test lane:
#   1. the normal build (g++, GUI included) with all tests, GUI tests under one Xvfb;
#   2. an ASan + UBSan build of the toolkit-free cores with their tests;
#   3. further lanes (thread sanitizer, short fuzz runs) when scripts/lanes.d holds them.
# Usage: scripts/test.sh [--no-install]
set -euo pipefail
cd "$(dirname "$0")/.."
ROOT=$(pwd)
JOBS=$(nproc)

if [ "${1:-}" != "--no-install" ]; then
  bash scripts/install-deps.sh
fi

export LIBGL_ALWAYS_SOFTWARE=1
export XDG_RUNTIME_DIR=$(mktemp -d)
chmod 700 "$XDG_RUNTIME_DIR"

echo "== lane: build and test (g++, RelWithDebInfo)"
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUARVEL_WERROR=ON
cmake --build build -j "$JOBS"
gui_tests() {
  xvfb-run -a -s "-screen 0 1280x1024x24 -nolisten tcp" \
    ctest --test-dir build --output-on-failure -j "$JOBS" --timeout 600 "$@"
}
# Rarely, a test cannot reach the X server at all ("could not connect to display"): then, and only
# then, the failed tests run once more under a new server; any other failure ends the lane.
GUI_LOG=$(mktemp)
if ! gui_tests 2>&1 | tee "$GUI_LOG"; then
  if grep -q "could not connect to display" "$GUI_LOG"; then
    echo "== a test could not reach the X server: the failed tests run once more"
    gui_tests --rerun-failed
  else
    exit 1
  fi
fi
rm -f "$GUI_LOG"

echo "== lane: address and undefined-behaviour sanitizers (cores)"
cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DQUARVEL_BUILD_GUI=OFF \
  -DQUARVEL_SANITIZE=address,undefined
cmake --build build-asan -j "$JOBS"
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  ctest --test-dir build-asan --output-on-failure -j "$JOBS" --timeout 900

for lane in scripts/lanes.d/*.sh; do
  [ -e "$lane" ] || continue
  echo "== lane: $(basename "$lane" .sh)"
  bash "$lane" "$ROOT" "$JOBS"
done
echo "== all lanes passed"
