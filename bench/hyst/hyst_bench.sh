#!/bin/sh
# Banks of hysteresis blocks through the program, beside ngspice-39's XSPICE hyst blocks on the
# same circuit (a separate program):
#   bank N      N blocks (defaults: in_low 0, in_high 1, hyst 0.1, limits 0 and 1, domain
#               0.1), each driven by its own 1 MHz sine (0.5 V offset, amplitude 0.8 to 1.2 V,
#               so every block goes round its loop) through 1 kOhm and loading 1 kOhm, 400 us:
#               wall time, points, Newton iterations, and the device time per block and
#               iteration (ours: evaluation and loading; ngspice: its load time)
#   threads N   the bank of N on 1, 2, 4 and 8 threads
# Usage: bench/hyst/hyst_bench.sh [bank|threads] [N ...] (N defaults to 1000).
# OSPREY names the program (see ../support/program_bench.sh).
#
# Measured on 2026-12-31, 15-core machine, load 28 from other work (ngspice-39), tstep 40 ns:
#   bank 100   osprey 0.70 s (analyses 0.36 s), 6404 points, 0 rejected, 2.25 iterations per
#              point; ngspice 0.65 s, 10008 points, 3.16 iterations per point
#   bank 1000  osprey 3.47 s (analyses 3.36 s: eval 0.40, load 0.69, solve 0.30), 6404 points;
#              device evaluation 27.6 ns per block and iteration (0.398 s / 14409 iterations /
#              1000), with the loading of its entries 75.7 ns; ngspice 7.75 s (analyses 7.71 s,
#              load 5.07 s), 10008 points: 160 ns per block and iteration, its load time. The
#              whole run takes 0.45 of ngspice's (ngspice steps at tstep, we at the step control's
#              own pace).
set -u
. "$(dirname "$0")/../support/program_bench.sh"
bench_init

bank()
{
    awk -v n="$1" -v vlt="$BENCH_DIR/bank$1.vlt" -v cir="$BENCH_DIR/bank$1.cir" 'BEGIN {
        print "Bank of " n " hysteresis blocks" > vlt
        print "* bank of " n " hysteresis blocks" > cir
        for (i = 1; i <= n; ++i) {
            a = 0.8 + 0.4 * (i - 1) / (n > 1 ? n - 1 : 1)
            printf "v%d s%d 0 SIN(0.5 %.6g 1meg)\nr%d s%d in%d 1k\nrl%d out%d 0 1k\n", i, i, a, i, i, i, i, i > vlt
            printf "v%d s%d 0 SIN(0.5 %.6g 1meg)\nr%d s%d in%d 1k\nrl%d out%d 0 1k\n", i, i, a, i, i, i, i, i > cir
            printf "x%d in%d out%d isspice_cm_hyst in_low=0 in_high=1 hyst=0.1 out_lower_limit=0 out_upper_limit=1 input_domain=0.1\n", i, i, i > vlt
            printf "a%d in%d out%d hy\n", i, i, i > cir
        }
        printf ".TRAN 40n 400u\n.PUNCH TRAN V(out1)\n.END\n" > vlt
        print ".model hy hyst(in_low=0 in_high=1 hyst=0.1 out_lower_limit=0 out_upper_limit=1 input_domain=0.1 fraction=FALSE)" > cir
        print ".options acct" > cir
        print ".save v(out1)\n.tran 40n 400u\n.end" > cir
    }'
}

case_bank()
{
    for n in "$@"; do
        bank "$n"
        run_osprey "bank $n" "bank$n.vlt" -o csdf | tee "$BENCH_DIR/o"
        device_per_stage "$BENCH_DIR/o" "$n"
        if command -v ngspice > /dev/null; then
            run_ngspice "bank $n" "bank$n.cir" | tee "$BENCH_DIR/g"
            device_per_stage "$BENCH_DIR/g" "$n"
        fi
    done
}

case_threads()
{
    for n in "$@"; do
        bank "$n"
        for t in 1 2 4 8; do
            run_osprey "bank $n threads $t" "bank$n.vlt" -o csdf --numcpus "$t"
        done
    done
}

what=${1:-bank}
[ $# -gt 0 ] && shift
[ $# -gt 0 ] || set -- 1000
"case_$what" "$@"
