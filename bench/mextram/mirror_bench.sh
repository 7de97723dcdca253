#!/bin/sh
# A current-mirror array through the program: one diode-connected reference transistor fed from
# a pulsed supply through 10 kOhm, and N output transistors on its base node, each collector
# hanging from VCC 5 V through 10 kOhm; an operating point and a 1 us transient (the reference
# supply steps 3 V -> 5 V -> 3 V). The same netlist on the Mextram kind (level=504, default card),
# with self-heating (rth 300, the default: 12 nodes per transistor with the thermal node) and
# without (rth=0), and on the Gummel-Poon kind with a comparable card; beside ngspice -b
# (Debian's, as a separate program, no Mextram there) on its Gummel-Poon and VBIC (level 4)
# models, an order-of-magnitude reference only.
#   mirror N    N = 200 (the default): wall time, points, Newton iterations (operating point and
#               per transient point), matrix rows, entries and fill-ins, device time per
#               transistor and iteration
#   noise N     a 100-point noise sweep (10 Hz .. 1 GHz, linear) of the N-output array at the
#               operating point, output at the first collector
# Usage: bench/mextram/mirror_bench.sh [mirror|noise] [N ...]
set -u
. "$(dirname "$0")/../support/program_bench.sh"
bench_init

gp_card="is=2.2e-17 bf=215 br=7 vaf=44 var=24 cje=7.3e-14 cjc=7.8e-14 tf=2.7e-12 rb=10 rc=5 re=5"

# mirror n name kind analysis: kind "mx" (Mextram, self-heating), "mx0" (Mextram, rth=0), "gp"
# (Gummel-Poon); the ngspice twin gets the Gummel-Poon card, or VBIC for the Mextram kinds.
mirror()
{
    awk -v n="$1" -v vlt="$BENCH_DIR/$2.vlt" -v cir="$BENCH_DIR/$2.cir" -v kind="$3" \
        -v what="$4" -v gp="$gp_card" 'BEGIN {
        print "Mirror array: " n > vlt
        print "* mirror array: " n > cir
        print "VCC vcc 0 dc 5\nVIN in 0 PULSE(3 5 100n 50n 50n 300n 1u) ac 1\nRREF in r 10k\nQ0 r r 0 qm" > vlt
        print "vcc vcc 0 dc 5\nvin in 0 pulse(3 5 100n 50n 50n 300n 1u) ac 1\nrref in r 10k\nq0 r r 0 qm" > cir
        for (i = 1; i <= n; ++i) {
            printf "Q%d c%d r 0 qm\nRL%d vcc c%d 10k\n", i, i, i, i > vlt
            printf "q%d c%d r 0 qm\nrl%d vcc c%d 10k\n", i, i, i, i > cir
        }
        if (kind == "gp")
            printf ".model qm npn (%s tnom=27)\n", gp > vlt
        else
            printf ".model qm npn level=504 tnom=27%s\n", (kind == "mx0" ? " rth=0" : "") > vlt
        if (kind == "gp")
            printf ".model qm npn (%s)\n", gp > cir
        else
            printf ".model qm npn level=4\n" > cir
        print ".options acct" > cir
        if (what == "noise") {
            printf ".OP\n.NOISE LIN NP=100 START=10 STOP=1g OUTP=c1 INSRC=vin\n.END\n" > vlt
            printf ".noise v(c1) vin lin 100 10 1g\n.end\n" > cir
        } else {
            printf ".OP\n.TRAN 10n 1u\n.PUNCH TRAN V(c1)\n.END\n" > vlt
            printf ".save v(c1)\n.tran 10n 1u\n.end\n" > cir
        }
    }'
}

# The operating point's Newton iterations and the matrix line of a program log.
matrix_and_op()
{
    log="$BENCH_DIR/$1.osprey.log"
    fill=$(grep -m1 "Circuit matrix:" "$log" | sed 's/.*Circuit matrix: //; s/ (SOLVER-2)//')
    op=$(grep -m1 "DC algorithms converged" "$log" | sed 's/.*#iter=\([0-9]*\).*/\1/')
    echo "$1: matrix $fill  operating point $op Newton iterations"
}

case_mirror()
{
    for n in "$@"; do
        for kind in mx0 mx gp; do
            mirror "$n" "m$kind$n" "$kind" tran
            run_osprey "mirror $n $kind" "m$kind$n.vlt" -o none | tee "$BENCH_DIR/o"
            matrix_and_op "mirror $n $kind"
            device_per_stage "$BENCH_DIR/o" "$((n + 1))"
        done
        for kind in mx gp; do
            run_ngspice "mirror $n $kind" "m$kind$n.cir" | tee "$BENCH_DIR/n"
            device_per_stage "$BENCH_DIR/n" "$((n + 1))"
        done
    done
}

case_noise()
{
    for n in "$@"; do
        for kind in mx0 mx gp; do
            mirror "$n" "n$kind$n" "$kind" noise
            run_osprey "noise $n $kind" "n$kind$n.vlt" -o none
        done
        for kind in mx gp; do
            run_ngspice "noise $n $kind" "n$kind$n.cir"
        done
    done
}

what=${1:-mirror}
[ $# -gt 0 ] && shift
[ $# -gt 0 ] || set -- 200
case $what in
    mirror) case_mirror "$@" ;;
    noise) case_noise "$@" ;;
    *) echo "usage: $0 [mirror|noise] [N ...]" >&2; exit 2 ;;
esac
