#!/bin/sh
# Common-source JFET stages through the program, beside ngspice -b (Debian's, as a separate
# program) on the same cards: each stage VDD 15 V through its own RD (10 kΩ + k Ω) into the
# drain of an n-channel JFET (vto=-2 beta=1e-4 lambda=0.01 is=1e-14, cgs 1 pF, cgd 0.5 pF)
# whose gate is the common input, source grounded; the same tolerances (reltol 1e-3, vabstol
# 1e-6, gmin 1e-12).
#   sweep N       N stages, the input swept over 331 points of .DC (-3.3 V to 0 V by 10 mV): wall
#                 time, points, iterations, device evaluation and load time per device and
#                 iteration in both programs (ngspice reports its load time; ours is "eval"
#                 plus "load"; the shared helper's line says "per stage": one device a stage)
#   tran N        N stages, the input a pulse PULSE(-2.5 0 1n 1n 1n 5n 10n), 40 ns (maximum
#                 step 0.1 ns), one thread
#   threads N     the transient of N on 1, 2, 4 and 8 threads
# Usage: bench/jfet/stage_bench.sh [sweep|tran|threads] [N ...] (sweep defaults to N = 1000, the
# others to 10000). OSPREY names the program (see ../support/program_bench.sh).
#
# Measured on 2026-12-31, 15-core machine, load 16 to 22 from other work (the program built at
# 22a146b8 with the recombination's single power, ngspice-39):
#   sweep 1000    osprey 0.203 s (analyses 0.159 s, 1010 Newton iterations over the 331 points),
#                 ngspice 0.103 s (0.086 s, 666 iterations): per iteration 157 us against
#                 129 us, but three iterations a point against two
#   sweep 10000   osprey 2.74 s (analyses 2.37 s), ngspice 1.54 s (1.42 s): 234 ns against
#                 213 ns per stage and iteration
#   tran 10000    osprey 1.70 s (analyses 1.37 s, 432 points +16 rejected, 764 iterations),
#                 ngspice 2.39 s (480 +8, 1046): device time (eval + load) 139 ns per stage and
#                 iteration against ngspice's load 122 ns
#   threads 10000 analyses 1 -> 2 -> 4 -> 8: 1.33 s -> 1.31 s -> 1.06 s -> 0.89 s (1.49x); the
#                 evaluation alone 0.53 s -> 0.26 s (2.1x), the loading 0.50 s -> 0.36 s
# jfet_bench (one device, load 22): "oxjfet" 37 ns per evaluate_dc and 45 ns per evaluate_all
# in saturation; "jfet" with recombination and impact ionisation 115 ns and 120 ns.
set -u
. "$(dirname "$0")/../support/program_bench.sh"
bench_init

spice_options="acct gmin=1e-12 reltol=1e-3 vntol=1e-6 abstol=1e-12 temp=27 tnom=27"
card="vto=-2 beta=1e-4 lambda=0.01 is=1e-14 cgs=1p cgd=0.5p"

# stages n name kind: kind "sweep" or "tran".
stages()
{
    awk -v n="$1" -v vlt="$BENCH_DIR/$2.vlt" -v cir="$BENCH_DIR/$2.cir" -v kind="$3" -v opts="$spice_options" \
        -v card="$card" 'BEGIN {
        print "JFET stages: " kind " of " n > vlt
        print "* jfet stages: " kind " of " n > cir
        print "VDD vdd 0 dc 15" > vlt
        print "vdd vdd 0 dc 15" > cir
        if (kind == "sweep") {
            print "VG g 0 dc -1" > vlt
            print "vg g 0 dc -1" > cir
        } else {
            print "VG g 0 PULSE(-2.5 0 1n 1n 1n 5n 10n)" > vlt
            print "vg g 0 pulse(-2.5 0 1n 1n 1n 5n 10n)" > cir
        }
        for (i = 0; i < n; ++i) {
            printf "RD%d vdd d%d %d\nJ%d d%d g 0 jm\n", i, i, 10000 + i, i, i > vlt
            printf "rd%d vdd d%d %d\nj%d d%d g 0 jm\n", i, i, 10000 + i, i, i > cir
        }
        printf ".MODEL jm NJF (%s tnom=27)\n.options gmin=1e-12\n", card > vlt
        printf ".model jm njf (%s)\n.options %s\n", card, opts > cir
        if (kind == "sweep") {
            printf ".DC VG -3.3 0 0.01\n.PUNCH DC V(d0) V(d%d)\n.END\n", n - 1 > vlt
            printf ".save v(d0) v(d%d)\n.dc vg -3.3 0 0.01\n.end\n", n - 1 > cir
        } else {
            printf ".TRAN 0.1n 40n tmax=0.1n\n.PUNCH TRAN V(d0) V(d%d)\n.END\n", n - 1 > vlt
            printf ".save v(d0) v(d%d)\n.tran 0.1n 40n 0 0.1n\n.end\n", n - 1 > cir
        }
    }'
}

case_sweep()
{
    for n in "$@"; do
        stages "$n" "sweep$n" sweep
        run_osprey "sweep $n" "sweep$n.vlt" -o csdf | tee "$BENCH_DIR/o"
        run_ngspice "sweep $n" "sweep$n.cir" | tee "$BENCH_DIR/n"
        device_per_stage "$BENCH_DIR/o" "$n"
        device_per_stage "$BENCH_DIR/n" "$n"
    done
}

case_tran()
{
    for n in "$@"; do
        stages "$n" "tran$n" tran
        run_osprey "tran $n" "tran$n.vlt" -o csdf | tee "$BENCH_DIR/o"
        run_ngspice "tran $n" "tran$n.cir" | tee "$BENCH_DIR/n"
        device_per_stage "$BENCH_DIR/o" "$n"
        device_per_stage "$BENCH_DIR/n" "$n"
    done
}

case_threads()
{
    for n in "$@"; do
        stages "$n" "tran$n" tran
        for t in 1 2 4 8; do
            run_osprey "tran $n threads $t" "tran$n.vlt" -o csdf --numcpus "$t"
        done
    done
}

what=${1:-sweep}
[ $# -gt 0 ] && shift
if [ $# -eq 0 ]; then
    if [ "$what" = sweep ]; then set -- 1000; else set -- 10000; fi
fi
"case_$what" "$@"
