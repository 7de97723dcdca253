#!/bin/sh
# The start and exit of a short run: the pulse-driven RC ladder of 1k sections (the transient of
# bench/tran/setup_bench.sh, CSDF written) run REPEAT times (default 5), and with OSPREY_BASE set
# the same runs of that program in turn (A B A B ...). Each run prints its wall time, the start
# (exec to the opening of the netlist, from strace's clock, only those two calls traced), the
# sum of the phases the program reports (parse, expansion, set-up, analyses, output) and what
# is left (the banner, the output set-up, the end of the run and the exit), with the load.
# Usage: bench/app/start_exit.sh [sections]
set -u
. "$(dirname "$0")/../support/program_bench.sh"
bench_init
n=${1:-1000}
command -v strace > /dev/null || { echo "strace is needed" >&2; exit 2; }
awk -v n="$n" -v vlt="$BENCH_DIR/ladder.vlt" 'BEGIN {
    print "RC ladder of " n " sections" > vlt
    print "V1 n0 0 PULSE(0 1 0 1n 1n 50n 100n)" > vlt
    for (i = 0; i < n; ++i) printf "R%d n%d n%d 1k\nC%d n%d 0 1p\n", i, i, i + 1, i, i + 1 > vlt
    print ".options gmin=1e-12\n.TRAN 1n 200n tmax=1n" > vlt
    printf ".PUNCH TRAN V(n1) V(n%d) V(n%d)\n.END\n", int(n / 2), n > vlt
}'

# one label program: a run traced for its start, its phases from --stats
one()
{
    log="$BENCH_DIR/run.log"
    trace="$BENCH_DIR/run.trace"
    load=$(bench_load)
    (cd "$BENCH_DIR" && strace --seccomp-bpf -f -ttt -e trace=execve,openat,exit_group -o "$trace" \
        "$2" --plugin voltaic ladder.vlt --stats -o csdf > "$log" 2>&1)
    phases=0
    for p in Parser Expansion Setup Analyses Output; do
        phases=$(awk -v a="$phases" -v b="$(osprey_wall "$p" "$log")" 'BEGIN { print a + b }')
    done
    awk -v l="$1" -v ph="$phases" -v ld="$load" '
        /execve\(/ && !x { x = $2 }
        /ladder.vlt", O_RDONLY/ && !o { o = $2 }
        /exit_group/ { e = $2 }
        END {
            w = e - x
            printf "%-6s wall %7.1f ms  start %6.1f ms  phases %7.1f ms  rest %6.1f ms  load-avg %s\n",
                l, w * 1e3, (o - x) * 1e3, ph * 1e3, (w - (o - x) - ph) * 1e3, ld
        }' "$trace"
}

k=0
while [ "$k" -lt "${REPEAT:-5}" ]; do
    [ -n "${OSPREY_BASE:-}" ] && one base "$OSPREY_BASE"
    one this "$OSPREY"
    k=$((k + 1))
done
