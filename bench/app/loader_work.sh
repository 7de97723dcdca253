#!/bin/sh
# What the dynamic loader does in a one-resistor transient (CSDF written): the objects it maps
# (LD_DEBUG=files), the symbol look-ups it binds (LD_DEBUG=bindings), the mmap and openat calls of
# the run (strace -f -c), the page faults over REPEAT runs (perf stat, default 20) and, when
# valgrind is installed, the run's instructions and those of opening the plug-ins (callgrind,
# dl_open_worker with what it calls). With OSPREY_BASE set, that program is measured in turn
# (A B A B ...), ROUNDS times (default 2). Compare copies of run-time trees, not a tree in place
# with a fresh copy: the page cache state of the files differs.
# Usage: bench/app/loader_work.sh
set -u
. "$(dirname "$0")/../support/program_bench.sh"
bench_init
command -v strace > /dev/null || { echo "strace is needed" >&2; exit 2; }
command -v perf > /dev/null || { echo "perf is needed" >&2; exit 2; }
printf 'one resistor\nV1 1 0 1\nR1 1 0 1k\n.TRAN 1n 10n\n.END\n' > "$BENCH_DIR/tiny.vlt"

one()
{
    objects=$(cd "$BENCH_DIR" && LD_DEBUG=files "$2" --plugin voltaic tiny.vlt -o csdf 2>&1 > /dev/null |
        grep -c 'generating link map')
    bindings=$(cd "$BENCH_DIR" && LD_DEBUG=bindings "$2" --plugin voltaic tiny.vlt -o csdf 2>&1 > /dev/null |
        grep -c 'binding file')
    (cd "$BENCH_DIR" && strace -f -c -o calls.txt "$2" --plugin voltaic tiny.vlt -o csdf > /dev/null 2>&1)
    calls=$(awk '$NF == "mmap" || $NF == "openat" || $NF == "total" { printf " %s %s", $NF, $4 }' "$BENCH_DIR/calls.txt")
    faults=$(cd "$BENCH_DIR" && perf stat -x, -e page-faults -r "${REPEAT:-20}" "$2" --plugin voltaic tiny.vlt -o csdf 2>&1 > /dev/null |
        awk -F, '/page-faults/ { print $1 }')
    instructions=""
    if command -v valgrind > /dev/null; then
        (cd "$BENCH_DIR" && valgrind --tool=callgrind --callgrind-out-file=cg.out "$2" --plugin voltaic tiny.vlt \
            -o csdf --numcpus 1 > /dev/null 2>&1)
        instructions=$(callgrind_annotate --inclusive=yes "$BENCH_DIR/cg.out" 2> /dev/null |
            awk '/PROGRAM TOTALS/ { t = $1 } /dl-open.c:dl_open_worker \[/ { d = $1 }
                 END { printf "  instructions %s (opening plug-ins %s)", t, d }')
    fi
    printf "%-5s objects %s  bindings %s  calls:%s  page faults %s%s  load-avg %s\n" \
        "$1" "$objects" "$bindings" "$calls" "$faults" "$instructions" "$(bench_load)"
}

k=0
while [ "$k" -lt "${ROUNDS:-2}" ]; do
    [ -n "${OSPREY_BASE:-}" ] && one base "$OSPREY_BASE"
    one this "$OSPREY"
    k=$((k + 1))
done
