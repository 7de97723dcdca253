#!/bin/sh
# The set-up and output phases of whole runs, beside ngspice -b (Debian's, as a separate
# program) on the same circuits: RC ladders of 1k, 10k and 100k sections (1 kOhm, 1 pF each)
#   tran  the pulse-driven transient of bench/tran/tran_bench.sh (a), three node voltages
#         written (CSDF here, a raw file there); the init and force node files of every node
#   ac    an AC sweep at 101 frequencies (1 Hz to 10 kHz, 25 per decade) with a unit source,
#         the last node's voltage written
# Each run prints one line (bench/support/program_bench.sh): wall time and the phases (parse,
# expansion, set-up, analyses, the analyses' output share) and the load average.
# REPEAT (default 1) runs each netlist that many times in turn, program then ngspice, for
# medians taken by hand.
# Usage: bench/tran/setup_bench.sh [tran|ac ...] (both by default)
set -u
. "$(dirname "$0")/../support/program_bench.sh"
. "$(dirname "$0")/../support/rc_ladder.sh"
bench_init

run_case()
{
    for n in 1000 10000 100000; do
        rc_ladder "$n" "$1" "$BENCH_DIR/$1$n"
        k=0
        while [ "$k" -lt "${REPEAT:-1}" ]; do
            run_osprey "$1 ladder $n" "$1$n.vlt" -o csdf
            run_ngspice "$1 ladder $n" "$1$n.cir"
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
