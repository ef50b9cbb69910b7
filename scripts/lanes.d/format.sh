#!/usr/bin/env bash
# Lane: the C++ files changed recently must be formatted with .clang-format. "Recently" is the day
# of commits before HEAD (one working session), or every change since FORMAT_BASE when it names a
# commit. Format a file with: clang-format -i FILE.
# Usage: bash scripts/lanes.d/format.sh ROOT JOBS
set -euo pipefail
ROOT=${1:?root}
cd "$ROOT"
if [ -n "${FORMAT_BASE:-}" ]; then
  changed=$(git diff --name-only "$FORMAT_BASE" HEAD)
else
  head_time=$(git log -1 --format=%ct HEAD)
  changed=$(git log --since="@$((head_time - 86400))" --name-only --format= HEAD)
fi
files=()
while IFS= read -r f; do
  [ -f "$f" ] && files+=("$f")
done < <(printf '%s\n' "$changed" | grep -E '\.(cpp|h)$' | grep -v '^fuzz/corpus/' | sort -u)
if [ ${#files[@]} -eq 0 ]; then
  echo "no changed C++ files"
  exit 0
fi
clang-format --dry-run --Werror "${files[@]}"
echo "${#files[@]} changed C++ files are formatted"
