#!/bin/sh
# Expansion, set-up and peak memory of whole runs on RC ladders (1 kOhm, 1 pF a section), the
# transient of bench/tran (200 ns, tmax 1 ns) and the AC of bench/smallsignal (25 points a
# decade, 1 Hz to 10 kHz), beside ngspice -b (Debian's, as a separate program) on the same
# circuits. One line per run: wall time, the program's parser, expansion and set-up phases
# (--stats) and the peak resident size (/usr/bin/time), with the load when it started.
# Usage: bench/expansion/ladder_phases.sh [sections ...]   (1000 10000 100000 by default)
# OSPREY (the program) and RUNS (runs per case, interleaved with ngspice; 3) may be set.
set -u
. "$(dirname "$0")/../support/program_bench.sh"
. "$(dirname "$0")/../support/rc_ladder.sh"
bench_init
runs=${RUNS:-3}
[ $# -gt 0 ] || set -- 1000 10000 100000

# ladders n: tran<n>.vlt/.cir and ac<n>.vlt/.cir in the scratch directory.
ladders()
{
    rc_ladder "$1" tran "$BENCH_DIR/tran$1"
    rc_ladder "$1" ac "$BENCH_DIR/ac$1"
}

# measure label command...: one line with the wall time and peak resident size.
measure()
{
    label=$1
    shift
    log="$BENCH_DIR/run.log"
    load=$(bench_load)
    (cd "$BENCH_DIR" && /usr/bin/time -f "%e %M" -o "$BENCH_DIR/time.txt" "$@" > "$log" 2>&1)
    code=$?
    set -- $(cat "$BENCH_DIR/time.txt")
    printf "%-26s exit %d  wall %7.3f s  parse %6.3f  expand %6.3f  setup %6.3f  peak %7.1f MB  load-avg %s\n" \
        "$label" "$code" "$1" "$(osprey_wall Parser "$log")" "$(osprey_wall Expansion "$log")" \
        "$(osprey_wall Setup "$log")" "$(echo "$2" | awk '{ print $1 / 1024 }')" "$load"
}

for n in "$@"; do
    ladders "$n"
    for kind in tran ac; do
        k=0
        while [ "$k" -lt "$runs" ]; do
            measure "$kind $n osprey" "$OSPREY" --plugin voltaic "$kind$n.vlt" -o csdf --stats
            measure "$kind $n ngspice" ngspice -b -r "$kind$n.raw" "$kind$n.cir"
            k=$((k + 1))
        done
    done
done
