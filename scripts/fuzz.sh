#!/usr/bin/env bash
# The fuzz stage: builds the libFuzzer targets with clang under the address and
# undefined-behaviour sanitizers (build-fuzz/), then runs each on its committed seeds for a
# bounded time. Any crash, sanitizer report, leak, time-out or memory-limit hit fails the stage
# and leaves the input in build-fuzz/artifacts/; keep it as a regression seed in
# fuzz/corpus/<target>/ together with the fix.
#
#   scripts/fuzz.sh                       every target, OSPREY_FUZZ_SECONDS (default 60) each
#   scripts/fuzz.sh punch sdf             only these targets
#   OSPREY_FUZZ_SECONDS=3600 scripts/fuzz.sh native_netlist     a longer run
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
cd "$here"
jobs=$(nproc)
seconds=${OSPREY_FUZZ_SECONDS:-60}
build=${OSPREY_FUZZ_BUILD:-build-fuzz}
# Absolute: a target may change its working directory (the netlist target reads in a scratch
# directory), and libFuzzer opens the artifact and corpus paths after that.
case "$build" in /*) ;; *) build="$here/$build" ;; esac

# Targets with their seed directories: the committed corpus first, then the project's fixtures.
declare -A seeds=(
  [native_netlist]="fuzz/corpus/native_netlist parsers/native/test/data"
  [pspice_netlist]="fuzz/corpus/pspice_netlist parsers/pspice/test/data"
  [isspice_netlist]="fuzz/corpus/isspice_netlist"
  [spectre_netlist]="fuzz/corpus/spectre_netlist parsers/spectre/test/data"
  [expression]="fuzz/corpus/expression"
  [punch]="fuzz/corpus/punch"
  [punchcmp_reader]="fuzz/corpus/punchcmp_reader fuzz/corpus/punch"
  [probe_data]="fuzz/corpus/probe_data"
  [fitting_results]="fuzz/corpus/fitting_results"
  [sdf]="fuzz/corpus/sdf data/sgdf/test/data"
  [encrypted_file]="fuzz/corpus/encrypted_file"
  [resdb]="fuzz/corpus/resdb"
  [resdb_ascii]="fuzz/corpus/resdb_ascii"
  [wavx]="fuzz/corpus/wavx"
  [sparameter]="fuzz/corpus/sparameter"
  [rlgc_file]="fuzz/corpus/rlgc_file lineengine/test/data"
  [netlist_run]="fuzz/corpus/netlist_run"
  [init_file]="fuzz/corpus/init_file"
  [guess]="fuzz/corpus/guess"
  [pwl_file]="fuzz/corpus/pwl_file"
  [net_assertions]="fuzz/corpus/net_assertions"
  [restart]="fuzz/corpus/restart"
  [ini_file]="fuzz/corpus/ini_file"
  [csdf_reader]="fuzz/corpus/csdf_reader"
  [project_file]="fuzz/corpus/project_file"
  [netlist_settings]="fuzz/corpus/netlist_settings"
  [netlist_template]="fuzz/corpus/netlist_template"
  [design_file]="fuzz/corpus/design_file host/connector/test/data"
  [model_library]="fuzz/corpus/model_library"
  [schematic_builder]="fuzz/corpus/schematic_builder host/connector/test/data"
  [saved_schematic]="fuzz/corpus/saved_schematic"
)
# Options of the targets that run the simulator: its coverage is ten times a reader's, where the
# entropic schedule's bookkeeping took 80% of the time, and each run leaves the process's
# caches (names, message counts) grown, which made the per-input leak check rerun nearly every
# input (23 runs a second instead of 330); the leaks of whole runs are the sanitizer suite's.
declare -A run_options=(
  [netlist_run]="-entropic=0 -detect_leaks=0"
  [init_file]="-entropic=0 -detect_leaks=0"
  [guess]="-entropic=0 -detect_leaks=0"
  [pwl_file]="-entropic=0 -detect_leaks=0"
)
all_targets=(native_netlist pspice_netlist isspice_netlist spectre_netlist expression punch punchcmp_reader probe_data fitting_results sdf encrypted_file resdb resdb_ascii wavx sparameter rlgc_file
             netlist_run init_file guess pwl_file net_assertions restart ini_file csdf_reader project_file netlist_settings
             netlist_template design_file model_library schematic_builder saved_schematic)
targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then targets=("${all_targets[@]}"); fi

# The circuit builders, the engine and the device plug-ins for the whole-run and run-time file
# targets; the output plug-ins, the application and the benchmarks stay out.
components="framework;granite/base;granite/params;granite/parser;parsers/dialect_support;parsers/native;parsers/pspice;parsers/isspice;parsers/spectre;circuit/hierarchical;circuit/builders;circuit/flattened;circuit/expander;circuit/fallback_device;granite/plugin;matrix;data;results;engine;devices;tools;polefit;lineengine;host/platform;host/sdk;host/connector;host/netlist;host/headless;fuzz"
# -O1 with assertions on: invariants are checked while fuzzing.
cmake -S . -B "$build" -G Ninja -DCMAKE_C_COMPILER=clang-14 -DCMAKE_CXX_COMPILER=clang++-14 \
      -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_C_FLAGS_RELWITHDEBINFO="-O1 -g" \
      -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O1 -g" -DOSPREY_SANITIZE=address,undefined \
      -DOSPREY_FUZZ=ON "-DOSPREY_COMPONENTS=${components}" >/dev/null
build_targets=()
for t in "${targets[@]}"; do build_targets+=("${t}_fuzzer"); done
cmake --build "$build" -j "$jobs" --target "${build_targets[@]}"

artifacts="$build/artifacts"
mkdir -p "$artifacts"
export ASAN_OPTIONS=${ASAN_OPTIONS:-handle_segv=0:detect_leaks=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
pids=()
for t in "${targets[@]}"; do
  [ -n "${seeds[$t]+x}" ] || { echo "unknown fuzz target: $t" >&2; exit 2; }
  work=$(mktemp -d)
  dict=()
  if [ -f "fuzz/dict/$t.dict" ]; then dict=(-dict="$here/fuzz/dict/$t.dict"); fi
  corpus=()
  for d in ${seeds[$t]}; do corpus+=("$here/$d"); done
  extra=()
  if [ -n "${run_options[$t]+x}" ]; then read -r -a extra <<< "${run_options[$t]}"; fi
  "$build/fuzz/${t}_fuzzer" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
      -malloc_limit_mb=1024 -close_fd_mask=3 -print_final_stats=1 "${dict[@]}" "${extra[@]}" \
      -artifact_prefix="$artifacts/$t-" "$work" "${corpus[@]}" >"$artifacts/$t.log" 2>&1 &
  pids+=("$!:$t:$work")
done
failed=0
for entry in "${pids[@]}"; do
  pid=${entry%%:*}; rest=${entry#*:}; t=${rest%%:*}; work=${rest#*:}
  if wait "$pid"; then
    runs=$(grep -o 'stat::number_of_executed_units: [0-9]*' "$artifacts/$t.log" | awk '{print $2}')
    echo "fuzz $t: no finding in ${runs:-?} runs"
  else
    echo "fuzz $t: FAILED; log $artifacts/$t.log"
    tail -n 60 "$artifacts/$t.log"
    failed=1
  fi
  rm -rf "$work"
done
if [ "$failed" -ne 0 ]; then
  echo "Fuzz stage failed: the inputs are in $artifacts/ (add each as a regression seed)."
  exit 1
fi
echo "Fuzz stage: no finding in ${#targets[@]} targets"
