#!/bin/sh
# Peak memory and page faults of whole runs: the RC ladders of bench/support/rc_ladder.sh
# (transient and AC, as bench/tran/setup_bench.sh runs them, CSDF written) through
# /usr/bin/time, beside ngspice -b on the same circuits. One line per run: wall time, peak
# resident set (KB), minor page faults, system time and the load average at the start.
# Memory figures are repeatable from run to run (within a few pages); wall and system time
# are not on a shared machine: take medians of interleaved runs.
#
# OSPREY (default build/bin/osprey of this tree) and OSPREY_BASE (a second program, e.g. a
# build of an older commit) are run in turn, A B A B ..., REPEAT times (default 1); set
# NGSPICE=0 to leave ngspice out, SIZES to choose the ladders (default "1000 10000 100000").
# Usage: bench/memory/peak_bench.sh [tran|ac ...] (both by default)
set -u
. "$(dirname "$0")/../support/program_bench.sh"
. "$(dirname "$0")/../support/rc_ladder.sh"
bench_init
[ -x /usr/bin/time ] || { echo "needs /usr/bin/time (GNU time)" >&2; exit 2; }

# measure label program args...: one line from GNU time's peak RSS, faults and times.
measure()
{
    label=$1
    shift
    load=$(bench_load)
    log="$BENCH_DIR/$label.log"
    (cd "$BENCH_DIR" && /usr/bin/time -o "$log.time" -f "%e %M %R %S %U" "$@" > "$log" 2>&1)
    code=$?
    awk -v l="$label" -v c="$code" -v ld="$load" '{
        printf "%-34s exit %d  wall %7.3f s  peak %8d KB  minor faults %7d  sys %6.3f s  user %6.3f s  load-avg %s\n",
               l, c, $1, $2, $3, $4, $5, ld
    }' "$log.time"
}

run_case()
{
    for n in ${SIZES:-1000 10000 100000}; do
        rc_ladder "$n" "$1" "$BENCH_DIR/$1$n"
        k=0
        while [ "$k" -lt "${REPEAT:-1}" ]; do
            measure "$1 ladder $n osprey" "$OSPREY" --plugin voltaic "$1$n.vlt" -o csdf
            if [ -n "${OSPREY_BASE:-}" ]; then
                measure "$1 ladder $n base" "$OSPREY_BASE" --plugin voltaic "$1$n.vlt" -o csdf
            fi
            if [ "${NGSPICE:-1}" != 0 ]; then
                measure "$1 ladder $n ngspice" ngspice -b -r "$1$n.raw" "$1$n.cir"
            fi
            k=$((k + 1))
        done
    done
}

[ $# -gt 0 ] || set -- tran ac
for c in "$@"; do
    case "$c" in
    tran | ac) run_case "$c" ;;
    *) echo "unknown case $c" >&2; exit 2 ;;
    esac
done
