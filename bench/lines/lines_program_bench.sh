#!/bin/sh
# 100 lossless lines with a delay far longer than the step, through the program beside ngspice
# -b (Debian's, as a separate program) with the same tolerances, gmin and maximum step: one
# source ramped to 1 V over 1 ns, each line (z0 50, td 10 ns) behind 50 Ohm into 50 Ohm, 30 ns
# at steps of at most 10 ps (3000 points, the delay a thousand steps).
# Usage: bench/lines/lines_program_bench.sh
set -u
. "$(dirname "$0")/../support/program_bench.sh"
bench_init

awk -v vlt="$BENCH_DIR/lines.vlt" -v cir="$BENCH_DIR/lines.cir" 'BEGIN {
    print "100 lossless lines" > vlt
    print "* 100 lossless lines" > cir
    print "VS s 0 PWL(0 0 1n 1)" > vlt
    print "vs s 0 pwl(0 0 1n 1)" > cir
    for (k = 0; k < 100; ++k) {
        printf "RS%d s a%d 50\nT%d a%d 0 b%d 0 z0=50 td=10n\nRL%d b%d 0 50\n", k, k, k, k, k, k, k > vlt
        printf "rs%d s a%d 50\nt%d a%d 0 b%d 0 z0=50 td=10n\nrl%d b%d 0 50\n", k, k, k, k, k, k, k > cir
    }
    print ".options gmin=1e-12\n.TRAN 10p 30n tmax=10p\n.PUNCH TRAN V(b0) V(b99)\n.END" > vlt
    print ".options acct gmin=1e-12 reltol=1e-3 vntol=1e-6 abstol=1e-11\n.save v(b0) v(b99)\n.tran 10p 30n 0 10p\n.end" > cir
}'
run_osprey "lines 100" lines.vlt -o csdf
run_ngspice "lines 100" lines.cir
