#!/usr/bin/env bash
# Lane: builds the libFuzzer targets with clang and runs each for a short bounded time, all at once.
# Fails when any target finds a crash, a sanitizer report, a leak or a timeout; the reproducer is
# kept in fuzz/artifacts/ and printed.
# Usage: bash scripts/lanes.d/fuzz.sh ROOT JOBS   (FUZZ_SECONDS overrides the 60 s per target)
set -euo pipefail
ROOT=${1:?root}
JOBS=${2:-$(nproc)}
SECONDS_PER_TARGET=${FUZZ_SECONDS:-60}
BUILD="$ROOT/build-fuzz"

CC=clang CXX=clang++ cmake -S "$ROOT" -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DQUARVEL_BUILD_FUZZERS=ON -DQUARVEL_BUILD_GUI=OFF -DQUARVEL_BUILD_TESTS=OFF >/dev/null
cmake --build "$BUILD" -j "$JOBS" --target quarvel_fuzzers

WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT
ARTIFACTS="$ROOT/fuzz/artifacts"
mkdir -p "$ARTIFACTS"

targets=()
for exe in "$BUILD"/fuzz/fuzz_*; do
  [ -x "$exe" ] && [ -f "$exe" ] && targets+=("$(basename "$exe")")
done
[ ${#targets[@]} -gt 0 ] || { echo "no fuzz targets were built"; exit 1; }

# Every target reads every committed corpus and the examples; new units go to a scratch folder so
# the tree is not touched.
seeds=("$ROOT"/fuzz/corpus/*/)
[ -n "$(ls "$ROOT"/examples/*.qv 2>/dev/null)" ] && seeds+=("$ROOT/examples")

pids=()
for t in "${targets[@]}"; do
  mkdir -p "$WORK/$t"
  # -timeout: one input may run a statement budget out under ASan, which takes seconds, not 25.
  ASAN_OPTIONS=detect_leaks=1:allocator_may_return_null=1 \
  UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
    "$BUILD/fuzz/$t" "$WORK/$t" "${seeds[@]}" -dict="$ROOT/fuzz/quarvel.dict" \
    -max_total_time="$SECONDS_PER_TARGET" -timeout=25 -rss_limit_mb=2048 -max_len=8192 \
    -print_final_stats=1 -artifact_prefix="$ARTIFACTS/$t-" >"$WORK/$t.log" 2>&1 &
  pids+=($!)
done

failed=0
for i in "${!targets[@]}"; do
  t=${targets[$i]}
  if wait "${pids[$i]}"; then
    echo "-- $t: no finding ($(grep -E '^stat::number_of_executed_units' "$WORK/$t.log" | awk '{print $2}') executions)"
  else
    failed=1
    echo "-- $t: FINDING"
    grep -E 'ERROR|SUMMARY|runtime error|fuzz check failed|Test unit written' "$WORK/$t.log" | head -40 || true
    tail -60 "$WORK/$t.log"
  fi
done
if [ "$failed" -ne 0 ]; then
  echo "fuzz lane: findings above; reproducers in $ARTIFACTS"
  ls -l "$ARTIFACTS"
  exit 1
fi
