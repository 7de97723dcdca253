#!/usr/bin/env bash
# Set-up, build and run the launcher: scripts/run.sh [launcher arguments...]
# e.g. scripts/run.sh --plugin voltaic --input circuit.vlt
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
cd "$here"
bash scripts/install-deps.sh >&2
cmake -S . -B build -G Ninja >/dev/null
cmake --build build -j "$(nproc)" >&2
exec build/bin/osprey "$@"
