#!/usr/bin/env bash
# Lane: builds every benchmark in Release, so a benchmark cannot rot unnoticed. Running them is a
# measurement, not a test: see bench/README.md. Warnings are not errors here: g++ 12 at -O3 reports
# -Wrestrict in its own string headers (a known false positive) that no other lane sees.
# Usage: bash scripts/lanes.d/bench.sh ROOT JOBS
set -euo pipefail
ROOT=${1:?root}
JOBS=${2:-$(nproc)}
BUILD="$ROOT/build-bench"

cmake -S "$ROOT" -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Release -DQUARVEL_BUILD_BENCHMARKS=ON \
  -DQUARVEL_BUILD_TESTS=OFF -DQUARVEL_WERROR=OFF >/dev/null
cmake --build "$BUILD" -j "$JOBS" --target quarvel_benchmarks
