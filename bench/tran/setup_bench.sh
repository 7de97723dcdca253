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
bench_init

# ladder n name analysis: the RC ladder in both dialects.
ladder()
{
    awk -v n="$1" -v kind="$3" -v vlt="$BENCH_DIR/$2.vlt" -v cir="$BENCH_DIR/$2.cir" 'BEGIN {
        mid = int(n / 2)
        print "RC ladder of " n " sections" > vlt
        print "* RC ladder of " n " sections" > cir
        if (kind == "tran") {
            print "V1 n0 0 PULSE(0 1 0 1n 1n 50n 100n)" > vlt
            print "v1 n0 0 pulse(0 1 0 1n 1n 50n 100n)" > cir
        } else {
            print "V1 n0 0 DC 0 AC 1" > vlt
            print "v1 n0 0 dc 0 ac 1" > cir
        }
        for (i = 0; i < n; ++i) {
            printf "R%d n%d n%d 1k\nC%d n%d 0 1p\n", i, i, i + 1, i, i + 1 > vlt
            printf "r%d n%d n%d 1k\nc%d n%d 0 1p\n", i, i, i + 1, i, i + 1 > cir
        }
        print ".options gmin=1e-12" > vlt
        if (kind == "tran") {
            print ".TRAN 1n 200n tmax=1n" > vlt
            printf ".PUNCH TRAN V(n1) V(n%d) V(n%d)\n.END\n", mid, n > vlt
            print ".options acct gmin=1e-12 reltol=1e-3 vntol=1e-6 abstol=1e-11" > cir
            printf ".save v(n1) v(n%d) v(n%d)\n", mid, n > cir
            print ".tran 1n 200n 0 1n\n.end" > cir
        } else {
            print ".AC DEC 25 1 10k" > vlt
            printf ".PUNCH AC V(n%d)\n.END\n", n > vlt
            print ".options acct gmin=1e-12" > cir
            printf ".ac dec 25 1 10k\n.print ac vm(n%d)\n.end\n", n > cir
        }
    }'
}

run_case()
{
    for n in 1000 10000 100000; do
        ladder "$n" "$1$n" "$1"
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
