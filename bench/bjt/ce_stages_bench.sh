#!/bin/sh
# Common-emitter stages through the program, beside ngspice -b (Debian's, as a separate
# program) with the same tolerances (reltol 1e-3, vabstol 1e-6, iabstol 1e-12), gmin (1e-12),
# maximum step (10 us) and thermal voltage (ngspice at 26.99152 C, its tnom there too): N
# stages, each a transistor whose base is fed from one SIN(0.7 0.02 1k) source through 10 kOhm
# and whose collector hangs from VCC 5 V through 1 kOhm, an operating point and then 20
# periods (20 ms).
#   stages N      N = 1000, 10000 and 100000 (the default), one thread: set-up, operating
#                 point and transient wall time, points, iterations, device evaluation and
#                 load time per transistor and iteration in both programs (ngspice reports its
#                 load time, devices and resistors together; ours is "eval" plus "load")
#   threads N     N stages on 1, 2, 4 and 8 threads
#   direct N      one transistor's cost without anything else changing: the stages against
#                 the same stages with each transistor split into two of half the area in
#                 parallel (no series resistances, so neither program adds a node: the same
#                 matrix, steps and iterations); the difference of device time per iteration
#                 per added transistor, in both programs
# STOP (default 20m) shortens the transient of every case; LEVEL=1 puts the second bipolar
# family on our cards (ngspice keeps its Gummel-Poon model on the same card).
# Usage: bench/bjt/ce_stages_bench.sh [stages|threads|direct] [N ...]
set -u
. "$(dirname "$0")/../support/program_bench.sh"
bench_init

spice_options="acct gmin=1e-12 reltol=1e-3 vntol=1e-6 abstol=1e-12 temp=26.99152 tnom=26.99152"

# stages n name kind: kind "q" one transistor per stage, "qq" two of half the area.
stages()
{
    awk -v n="$1" -v vlt="$BENCH_DIR/$2.vlt" -v cir="$BENCH_DIR/$2.cir" -v kind="$3" -v opts="$spice_options" \
        -v stop="${STOP:-20m}" -v level="${LEVEL:-}" 'BEGIN {
        print "Common-emitter stages: " n > vlt
        print "* common-emitter stages: " n > cir
        print "VCC vcc 0 dc 5\nV1 s 0 SIN(0.7 0.02 1k)" > vlt
        print "vcc vcc 0 dc 5\nv1 s 0 sin(0.7 0.02 1k)" > cir
        for (i = 0; i < n; ++i) {
            printf "RB%d s b%d 10k\nRC%d vcc c%d 1k\n", i, i, i, i > vlt
            printf "rb%d s b%d 10k\nrc%d vcc c%d 1k\n", i, i, i, i > cir
            if (kind == "qq") {
                printf "Q%d c%d b%d 0 qm area=0.5\nQB%d c%d b%d 0 qm area=0.5\n", i, i, i, i, i, i > vlt
                printf "q%d c%d b%d 0 qm 0.5\nqb%d c%d b%d 0 qm 0.5\n", i, i, i, i, i, i > cir
            } else {
                printf "Q%d c%d b%d 0 qm\n", i, i, i > vlt
                printf "q%d c%d b%d 0 qm\n", i, i, i > cir
            }
        }
        card = "is=1e-15 bf=100 br=2 vaf=50 cje=2p cjc=1p tf=0.3n"
        ours = level != "" ? card " level=" level : card
        printf ".MODEL qm NPN (%s tnom=27)\n.options gmin=1e-12 curmax=1e6\n.OP\n.TRAN 1u %s tmax=10u\n", ours, stop > vlt
        printf ".PUNCH TRAN V(c0) V(c%d)\n.END\n", n - 1 > vlt
        printf ".model qm npn (%s)\n.options %s\n", card, opts > cir
        printf ".save v(c0) v(c%d)\n.tran 1u %s 0 10u\n.end\n", n - 1, stop > cir
    }'
}

case_stages()
{
    for n in "$@"; do
        stages "$n" "ce$n" q
        run_osprey "stages $n" "ce$n.vlt" -o csdf | tee "$BENCH_DIR/o"
        run_ngspice "stages $n" "ce$n.cir" | tee "$BENCH_DIR/n"
        device_per_stage "$BENCH_DIR/o" "$n"
        device_per_stage "$BENCH_DIR/n" "$n"
    done
}

case_threads()
{
    for n in "$@"; do
        stages "$n" "ce$n" q
        for t in 1 2 4 8; do
            run_osprey "stages $n threads $t" "ce$n.vlt" -o csdf --numcpus "$t"
        done
    done
}

case_direct() { device_marginal stages direct transistor q qq "$@"; }

what=${1:-stages}
[ $# -gt 0 ] && shift
[ $# -gt 0 ] || set -- 100000
"case_$what" "$@"
