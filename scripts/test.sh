#!/usr/bin/env bash
# Set-up, build and test in one step: installs what is missing, configures build/, builds
# everything and runs the whole test suite. Extra arguments go to ctest (e.g. -L unit).
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
cd "$here"
bash scripts/install-deps.sh
jobs=$(nproc)
extra=()
if [ "${CI:-}" = "true" ]; then extra+=(-DCMAKE_COMPILE_WARNING_AS_ERROR=ON); fi
cmake -S . -B build -G Ninja "${extra[@]}" >/dev/null
cmake --build build -j "$jobs"
ctest --test-dir build -j "$jobs" --output-on-failure "$@"
