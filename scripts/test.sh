#!/usr/bin/env bash
# Set-up, build and test in one step: installs what is missing, configures build/, builds
# everything and runs the whole test suite. Extra arguments go to ctest (e.g. -L unit).
#
# In CI (CI=true), and locally with OSPREY_SANITIZER_STAGE=1, a second build under the
# address and undefined-behaviour sanitizers runs the tests of the components listed in
# OSPREY_SANITIZE_COMPONENTS. Then (CI, or OSPREY_FUZZ_STAGE=1) the fuzz stage builds the
# libFuzzer targets with clang and runs each on its seeds for a bounded time (scripts/fuzz.sh).
#
# CI builds the main suite with the layout tuning on (-DOSPREY_LAYOUT_TUNING=ON), so its lists
# and linker-script edit are built and checked at every run; locally OSPREY_LAYOUT_TUNING=ON
# does the same, and build/ otherwise keeps what it was configured with (off by default).
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
cd "$here"
bash scripts/install-deps.sh
jobs=$(nproc)
extra=()
if [ "${CI:-}" = "true" ]; then extra+=(-DCMAKE_COMPILE_WARNING_AS_ERROR=ON); fi
main=()
# CI machines can be short of disk. There the main build keeps line tables only (the code is the
# same as with full debug information), and no compiler cache copies its objects: a clean clone
# on a fresh machine never reuses them. OSPREY_CI_CCACHE=1 keeps the cache for a local rehearsal.
cache=()
if [ "${CI:-}" = "true" ]; then
  main+=(-DOSPREY_LAYOUT_TUNING=ON "-DCMAKE_C_FLAGS_RELWITHDEBINFO=-O2 -g1 -DNDEBUG"
         "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O2 -g1 -DNDEBUG")
  if [ "${OSPREY_CI_CCACHE:-}" != "1" ]; then cache=(env CCACHE_DISABLE=1); fi
elif [ -n "${OSPREY_LAYOUT_TUNING:-}" ]; then
  main+=("-DOSPREY_LAYOUT_TUNING=${OSPREY_LAYOUT_TUNING}")
fi
# Runs the suite of one build tree; when tests fail, runs those again one at a time and shows
# their output last, so that a log's tail says why, and fails with ctest's code.
run_suite() {
  local tree=$1
  shift
  local code=0
  ctest --test-dir "$tree" -j "$jobs" --output-on-failure "$@" || code=$?
  if [ "$code" -ne 0 ]; then
    echo "== The failed tests of ${tree}, again one at a time:"
    ctest --test-dir "$tree" --rerun-failed --output-on-failure 2>&1 | tail -n 150 || true
    exit "$code"
  fi
}

cmake -S . -B build -G Ninja "${extra[@]}" "${main[@]}" >/dev/null
"${cache[@]}" cmake --build build -j "$jobs"
run_suite build "$@"

# Once the main suite passed, its object files are not needed (the libraries, plug-ins and
# programs stay); the sanitizer build keeps line tables only, which is all its reports use.
if [ "${CI:-}" = "true" ]; then
  find build -name '*.o' -delete
fi

if [ "${CI:-}" = "true" ] || [ "${OSPREY_SANITIZER_STAGE:-}" = "1" ]; then
  components=${OSPREY_SANITIZE_COMPONENTS:-"framework;granite/base;granite/params;granite/parser;parsers/dialect_support;parsers/native;parsers/pspice;parsers/isspice;parsers/spectre;circuit/hierarchical;circuit/builders;circuit/flattened;circuit/expander;circuit/fallback_device;granite/plugin;matrix;data;results;engine;outputs;devices;selfcheck;app;tools;polefit;lineengine;host/platform;host/sdk;host/connector;host/netlist;host/headless"}
  echo "Sanitizer stage: ${components}"
  cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DCMAKE_C_FLAGS_DEBUG=-g1 \
        -DCMAKE_CXX_FLAGS_DEBUG=-g1 -DOSPREY_SANITIZE=address,undefined \
        "-DOSPREY_COMPONENTS=${components}" "${extra[@]}" >/dev/null
  "${cache[@]}" cmake --build build-asan -j "$jobs"
  # The framework traps SIGSEGV itself (and reports with a backtrace). The runtime's record of
  # each thread's dynamic TLS blocks guesses a block's size from the 16 bytes before it when the
  # block starts 16 bytes past a page; a block glibc placed there by chance gives a range of
  # garbage that the leak checker then scans and crashes on ("Tracer caught signal 11"), in a
  # run that depends on the addresses (its working directory's name, the machine). Without
  # that record the blocks are still found, as heap blocks reached from each thread's TLS.
  ASAN_OPTIONS=handle_segv=0:intercept_tls_get_addr=0 UBSAN_OPTIONS=print_stacktrace=1 \
    run_suite build-asan "$@"
fi

if [ "${CI:-}" = "true" ] || [ "${OSPREY_FUZZ_STAGE:-}" = "1" ]; then
  bash scripts/fuzz.sh
fi
