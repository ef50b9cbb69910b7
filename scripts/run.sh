#!/usr/bin/env bash
# Installs what is needed, builds Quarvel and starts the modeller on an example model.
# Until the modeller is built, checks the example with the command-line tool instead.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build -j "$(nproc)"
MODEL=${1:-examples/torus_and_sphere.qv}
if [ -x build/app/quarvel ]; then
  exec build/app/quarvel "$MODEL"
fi
exec build/tools/quarvel-cli check "$MODEL"
