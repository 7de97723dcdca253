#!/bin/sh
# A rectifier bank through the program, beside ngspice -b (Debian's, as a separate program)
# with the same tolerances (reltol 1e-3, vabstol 1e-6, iabstol 1e-11), gmin (1e-12) and
# maximum step (10 us): N stages, each a diode (is 1e-14, rs 1, cjo 1 pF) from one
# SIN(0 10 1k) source into its own 1 kOhm || 1 uF, over 10 periods (10 ms).
#   bank N        N = 1000, 10000 and 100000 (the default), one thread
#   threads N     N stages on 1, 2, 4 and 8 threads
#   share N       the diodes' part of a device pass, in both programs: the same bank with
#                 every diode replaced by a 1 kOhm resistor, whose device time per iteration
#                 is taken off the bank's (ngspice reports its load time, device evaluation
#                 and stamping together; ours is "eval" plus "load")
#   marginal N    the cost of one more diode, more directly than "share": the bank against
#                 the same bank with each diode split into two in parallel (is, cjo halved, rs
#                 doubled: the same circuit, so the same steps and iterations); the device time
#                 per iteration of the second less that of the first, per added diode, in both
#                 programs
#   direct N      the per-diode device cost without anything else changing: "marginal" with
#                 diodes without series resistance, so neither program adds a node for the
#                 second diode of a stage (the matrix, its ordering and its factor stay the
#                 same in both, where "marginal" doubles the internal nodes); the difference
#                 of device time per iteration is one diode's evaluation and load in ours and
#                 one diode's share of ngspice's "Transient load time"
# STOP (default 10m) shortens the transient of every case; LEVEL (for example 3) puts that
# level on our model cards, so that the same bank runs on another diode kind (ngspice keeps its
# level-1 diode on the same parameters); TURBO (0 to 5, default 2, the transient's own) sets
# our transient's acceleration level: 0 turns the partial updates off, 2 allows them.
# Usage: bench/diode/rectifier_bench.sh [bank|threads|share|marginal|direct] [N ...]
set -u
. "$(dirname "$0")/../support/program_bench.sh"
bench_init

spice_options="acct gmin=1e-12 reltol=1e-3 vntol=1e-6 abstol=1e-11"

# bank n name element: element "d" for the diodes, "r" for the resistors in their place, "dd"
# for two half diodes in parallel in place of each diode; "d0" and "dd0" the same two without
# series resistance.
bank()
{
    awk -v n="$1" -v vlt="$BENCH_DIR/$2.vlt" -v cir="$BENCH_DIR/$2.cir" -v el="$3" -v opts="$spice_options" \
        -v stop="${STOP:-10m}" -v level="${LEVEL:-}" -v turbo="${TURBO:-}" 'BEGIN {
        lv = level != "" ? "level=" level " " : ""
        rs = el ~ /0$/ ? 0 : 1
        if (el ~ /0$/) el = substr(el, 1, length(el) - 1)
        print "Rectifier bank of " n " stages" > vlt
        print "* rectifier bank of " n " stages" > cir
        print "V1 s 0 SIN(0 10 1k)" > vlt
        print "v1 s 0 sin(0 10 1k)" > cir
        for (i = 0; i < n; ++i) {
            if (el == "d") {
                printf "D%d s a%d dmod\n", i, i > vlt
                printf "d%d s a%d dmod\n", i, i > cir
            } else if (el == "dd") {
                printf "D%d s a%d dhalf\nDB%d s a%d dhalf\n", i, i, i, i > vlt
                printf "d%d s a%d dhalf\ndb%d s a%d dhalf\n", i, i, i, i > cir
            } else {
                printf "RD%d s a%d 1k\n", i, i > vlt
                printf "rd%d s a%d 1k\n", i, i > cir
            }
            printf "R%d a%d 0 1k\nC%d a%d 0 1u\n", i, i, i, i > vlt
            printf "r%d a%d 0 1k\nc%d a%d 0 1u\n", i, i, i, i > cir
        }
        printf ".MODEL dmod D (%sis=1e-14 rs=%g cjo=1p tnom=27)\n.MODEL dhalf D (%sis=0.5e-14 rs=%g cjo=0.5p tnom=27)\n", lv, rs, lv, 2 * rs > vlt
        print ".options gmin=1e-12\n.TRAN 10u " stop " tmax=10u" (turbo != "" ? " turbo=" turbo : "") > vlt
        printf ".PUNCH TRAN V(a0) V(a%d)\n.END\n", n - 1 > vlt
        printf ".model dmod d (is=1e-14 rs=%g cjo=1p)\n.model dhalf d (is=0.5e-14 rs=%g cjo=0.5p)\n", rs, 2 * rs > cir
        print ".options " opts > cir
        printf ".save v(a0) v(a%d)\n.tran 10u %s 0 10u\n.end\n", n - 1, stop > cir
    }'
}

case_bank()
{
    for n in "$@"; do
        bank "$n" "bank$n" d
        run_osprey "bank $n" "bank$n.vlt" -o csdf
        run_ngspice "bank $n" "bank$n.cir"
    done
}

case_threads()
{
    for n in "$@"; do
        bank "$n" "bank$n" d
        for t in 1 2 4 8; do
            run_osprey "bank $n threads $t" "bank$n.vlt" -o csdf --numcpus "$t"
        done
    done
}

case_share()
{
    for n in "$@"; do
        for el in d r; do
            bank "$n" "share$n$el" "$el"
            run_osprey "share $n $el" "share$n$el.vlt" -o csdf | tee "$BENCH_DIR/o$el"
            device_per_stage "$BENCH_DIR/o$el" "$n"
            run_ngspice "share $n $el" "share$n$el.cir" | tee "$BENCH_DIR/n$el"
            device_per_stage "$BENCH_DIR/n$el" "$n"
        done
    done
}

case_marginal() { device_marginal bank marginal diode d dd "$@"; }

case_direct() { device_marginal bank direct diode d0 dd0 "$@"; }

what=${1:-bank}
[ $# -gt 0 ] && shift
[ $# -gt 0 ] || set -- 100000
"case_$what" "$@"
