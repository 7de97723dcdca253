#!/bin/sh
# The transient analysis at scale, beside ngspice -b (Debian's, as a separate program) on the
# same circuits with the same tolerances, gmin (1e-12) and maximum step:
#   a  pulse-driven RC ladders of 1k, 10k and 100k sections (1 kOhm, 1 pF each), 200 ns, at
#      the defaults (reltol 1e-3, vabstol 1e-6, iabstol 1e-11) and at "accuracy=1" (reltol
#      1e-6, vabstol 1e-8, iabstol 1e-13) against the same tight ngspice options; three node
#      voltages written (CSDF here, a raw file there) for the output share
#   b  a 100 x 100 RC mesh (10k nodes), ngspice with its default matrix and with "klu"
#   c  the 100k-section ladder of (a) on 1, 2, 4 and 8 threads
#   d  a 10-node RC ladder under a sine over 1e5 points (maximum step 1 ns over 100 us)
#   e  10 s of a 1 kHz pulse into an RC (maximum step 100 us: at least 1e5 points)
# Usage: bench/tran/tran_bench.sh [a|b|c|d|e ...]   (all by default)
# Each run prints one line (bench/support/program_bench.sh): wall time, points, iterations per
# point, the phases, the output share and the load average when it started.
set -u
. "$(dirname "$0")/../support/program_bench.sh"
. "$(dirname "$0")/../support/rc_ladder.sh"
bench_init

default_native=""
default_spice="reltol=1e-3 vntol=1e-6 abstol=1e-11"
tight_native=" accuracy=1"
tight_spice="reltol=1e-6 vntol=1e-8 abstol=1e-13"

# ladder n accuracy-text spice-options name: the RC ladder in both dialects.
ladder() { rc_ladder "$1" tran "$BENCH_DIR/$4" "$2" "$3"; }

case_a()
{
    for n in 1000 10000 100000; do
        ladder "$n" "$default_native" "$default_spice" "ladder$n"
        run_osprey "a ladder $n default" "ladder$n.vlt" -o csdf
        run_ngspice "a ladder $n default" "ladder$n.cir"
        ladder "$n" "$tight_native" "$tight_spice" "ladder${n}_tight"
        run_osprey "a ladder $n accuracy=1" "ladder${n}_tight.vlt" -o csdf
        run_ngspice "a ladder $n tight" "ladder${n}_tight.cir"
    done
}

case_b()
{
    awk -v vlt="$BENCH_DIR/mesh.vlt" -v cir="$BENCH_DIR/mesh.cir" -v klu="$BENCH_DIR/mesh_klu.cir" 'BEGIN {
        k = 100
        print "RC mesh 100 x 100" > vlt
        print "* RC mesh 100 x 100" > cir
        print "V1 in 0 PULSE(0 1 0 1n 1n 50n 100n)\nRS in m0_0 1k" > vlt
        print "v1 in 0 pulse(0 1 0 1n 1n 50n 100n)\nrs in m0_0 1k" > cir
        for (i = 0; i < k; ++i) for (j = 0; j < k; ++j) {
            line = sprintf("C%d_%d m%d_%d 0 1p\n", i, j, i, j)
            if (i + 1 < k) line = line sprintf("RV%d_%d m%d_%d m%d_%d 1k\n", i, j, i, j, i + 1, j)
            if (j + 1 < k) line = line sprintf("RH%d_%d m%d_%d m%d_%d 1k\n", i, j, i, j, i, j + 1)
            printf "%s", line > vlt
            printf "%s", tolower(line) > cir
        }
        print ".options gmin=1e-12\n.TRAN 1n 200n tmax=1n\n.PUNCH TRAN V(m0_0) V(m50_50) V(m99_99)\n.END" > vlt
        print ".save v(m0_0) v(m50_50) v(m99_99)\n.tran 1n 200n 0 1n\n.end" > cir
        close(cir)
        while ((getline line < cir) > 0) {
            if (line ~ /^\.save/) print ".options acct gmin=1e-12 reltol=1e-3 vntol=1e-6 abstol=1e-11 klu" > klu
            print line > klu
        }
    }'
    sed -i 's/^\.save/.options acct gmin=1e-12 reltol=1e-3 vntol=1e-6 abstol=1e-11\n.save/' "$BENCH_DIR/mesh.cir"
    run_osprey "b mesh 10k" mesh.vlt -o csdf
    run_ngspice "b mesh 10k" mesh.cir
    run_ngspice "b mesh 10k klu" mesh_klu.cir
}

case_c()
{
    ladder 100000 "$default_native" "$default_spice" ladder_threads
    for t in 1 2 4 8; do
        run_osprey "c ladder 100k threads $t" ladder_threads.vlt -o csdf --numcpus "$t"
    done
    run_ngspice "c ladder 100k" ladder_threads.cir
}

case_d()
{
    awk -v vlt="$BENCH_DIR/small.vlt" -v cir="$BENCH_DIR/small.cir" 'BEGIN {
        print "10-node RC ladder" > vlt
        print "* 10-node RC ladder" > cir
        print "V1 n0 0 SIN(0 1 100k)" > vlt
        print "v1 n0 0 sin(0 1 100k)" > cir
        for (i = 0; i < 9; ++i) {
            printf "R%d n%d n%d 1k\nC%d n%d 0 100p\n", i, i, i + 1, i, i + 1 > vlt
            printf "r%d n%d n%d 1k\nc%d n%d 0 100p\n", i, i, i + 1, i, i + 1 > cir
        }
        print ".options gmin=1e-12\n.TRAN 1n 100u tmax=1n\n.PUNCH TRAN V(n9)\n.END" > vlt
        print ".options acct gmin=1e-12 reltol=1e-3 vntol=1e-6 abstol=1e-11\n.save v(n9)\n.tran 1n 100u 0 1n\n.end" > cir
    }'
    run_osprey "d 10 nodes 1e5 points" small.vlt -o csdf
    run_ngspice "d 10 nodes 1e5 points" small.cir
}

case_e()
{
    printf '10 s of a 1 kHz pulse\nV1 in 0 PULSE(0 1 0 1u 1u 499u 1m)\nR1 in out 1k\nC1 out 0 1u\n.options gmin=1e-12\n.TRAN 10u 10 tmax=100u\n.PUNCH TRAN V(out)\n.END\n' \
        > "$BENCH_DIR/pulse10s.vlt"
    printf '* 10 s of a 1 kHz pulse\nv1 in 0 pulse(0 1 0 1u 1u 499u 1m)\nr1 in out 1k\nc1 out 0 1u\n.options acct gmin=1e-12 reltol=1e-3 vntol=1e-6 abstol=1e-11\n.save v(out)\n.tran 10u 10 0 100u\n.end\n' \
        > "$BENCH_DIR/pulse10s.cir"
    run_osprey "e pulse 10 s" pulse10s.vlt -o csdf
    run_ngspice "e pulse 10 s" pulse10s.cir
}

[ $# -gt 0 ] || set -- a b c d e
for c in "$@"; do "case_$c"; done
