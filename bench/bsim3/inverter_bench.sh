#!/bin/sh
# BSIM3 CMOS inverters through the program, beside ngspice -b (Debian's, as a separate program;
# its BSIM3 is level 8 version 3.3.0, with its OpenMP load where the build has it) on the same
# cards: nch vth0=0.7 and pch vth0=-0.7, both version 3.3, capmod 2, tnom 27, W/L 10/1 (n) and
# 20/1 (p) in micrometres (w=10u l=1u for ngspice), with the same tolerances (reltol 1e-3,
# vabstol 1e-6, gmin 1e-12) and maximum step. Both carry the model's intrinsic, overlap and
# junction charges besides the 20 fF loads.
#   chain N       N inverters in a chain (2N devices), 20 fF on each output, the input a pulse
#                 PULSE(0 3.3 0.2n 50p 50p 1n 2n): an operating point and then 5 ns of
#                 switching (maximum step 10 ps), one thread: set-up, operating point and
#                 transient wall time, points, iterations, device time per device and
#                 iteration in both programs
#   threads N     the chain of N on 1, 2, 4 and 8 threads
#   ring N        an N-stage ring oscillator (N odd, 20 fF per stage, started by initial
#                 conditions on its first two nodes), PERIODS (default 100) periods and maximum
#                 step 50 ps: wall time, points and iterations of both programs, and the period
#                 (the mean between the third rise of V(n0) through 1.65 V and the last whole
#                 one) of each and their relative difference
#   sizes N       N transistors side by side, each of its own width (N size-dependent sets) or
#                 all of one: set-up and operating point
#   acsweep N     a common-source stage's AC sweep of N points, acnqsmod 0 and 1
# Usage: bench/bsim3/inverter_bench.sh [chain|threads|ring|sizes|acsweep] [N ...] (chain,
# threads and sizes default to N = 10000, ring to 101, acsweep to 1000). PERIODS shortens (or lengthens) the ring's run; OSPREY names the
# program (see ../support/program_bench.sh).
#
# Measured on 2026-12-31 (the program at 6e1f30fa, ngspice-39 one thread, machine load 7 to 14
# from other work), both decks with an operating point and the transient:
#   chain 1000    osprey 1.84 s, ngspice 2.07 s; 1140 iterations against 1201; device time
#                 200 ns per device and iteration against ngspice's load 532 ns
#   chain 10000   osprey 28.0 s (operating point 9.5 s), ngspice 29.1 s (its transient 19.6 s);
#                 321 ns against 653 ns per device and iteration
#   threads 10000 1 -> 2 -> 4 -> 8: 28.6 s -> 20.3 s -> 13.4 s -> 9.9 s (2.88x); at 8 threads
#                 the device evaluation takes 1.3 s, the loading 1.1 s, the operating point 2.9 s
#   ring 101      PERIODS=10: period 63.342 ns against ngspice's 63.138 ns (+0.32 %); osprey
#                 2.7 s, 17588 points, 2.75 iterations per point; ngspice 6.1 s, 15905 points
#   sizes 10000   set-up 0.132 s with 10^4 sets against 0.076 s with one (about 6 us a set);
#                 ngspice's whole run 2.09 s against 0.16 s
#   acsweep 1000  analyses 7 ms (acnqsmod 0) and 5 ms (acnqsmod 1); ngspice 11 ms and 14 ms
set -u
. "$(dirname "$0")/../support/program_bench.sh"
bench_init

spice_options="acct gmin=1e-12 reltol=1e-3 vntol=1e-6 abstol=1e-12 temp=27 tnom=27"
cards="version=3.3 capmod=2 vth0=0.7"
pcards="version=3.3 capmod=2 vth0=-0.7"
# ngspice takes the version as a release text.
spice_cards="version=3.3.0 capmod=2 vth0=0.7"
spice_pcards="version=3.3.0 capmod=2 vth0=-0.7"

# inverters n name kind: kind "chain" (input n0, node k the output of stage k) or "ring"
# (node (k + 1) mod n the output of stage k).
inverters()
{
    awk -v n="$1" -v vlt="$BENCH_DIR/$2.vlt" -v cir="$BENCH_DIR/$2.cir" -v kind="$3" -v opts="$spice_options" \
        -v nc="$cards" -v pc="$pcards" -v snc="$spice_cards" -v spc="$spice_pcards" -v periods="${PERIODS:-100}" 'BEGIN {
        print "CMOS inverters: " kind " of " n > vlt
        print "* cmos inverters: " kind " of " n > cir
        print "VDD vdd 0 dc 3.3" > vlt
        print "vdd vdd 0 dc 3.3" > cir
        if (kind == "chain") {
            print "VIN n0 0 PULSE(0 3.3 0.2n 50p 50p 1n 2n)" > vlt
            print "vin n0 0 pulse(0 3.3 0.2n 50p 50p 1n 2n)" > cir
        }
        for (i = 0; i < n; ++i) {
            o = kind == "ring" ? (i + 1) % n : i + 1
            printf "MN%d n%d n%d 0 0 nch w=10 l=1\nMP%d n%d n%d vdd vdd pch w=20 l=1\nC%d n%d 0 20f\n", i, o, i, i, o, i, i, o > vlt
            printf "mn%d n%d n%d 0 0 nch w=10u l=1u\nmp%d n%d n%d vdd vdd pch w=20u l=1u\nc%d n%d 0 20f\n", i, o, i, i, o, i, i, o > cir
        }
        printf ".MODEL nch NMOS (level=49 %s tnom=27)\n.MODEL pch PMOS (level=49 %s tnom=27)\n", nc, pc > vlt
        printf ".model nch nmos (level=8 %s tnom=27)\n.model pch pmos (level=8 %s tnom=27)\n.options %s\n", snc, spc, opts > cir
        print ".options gmin=1e-12" > vlt
        if (kind == "chain") {
            printf ".OP\n.TRAN 1p 5n tmax=10p\n.PUNCH TRAN V(n1) V(n%d)\n.END\n", n > vlt
            # The same two analyses as ours: an operating point, then the transient (which
            # computes its own initial point in both programs).
            printf ".save v(n1) v(n%d)\n.op\n.tran 1p 5n 0 10p\n.end\n", n > cir
        } else {
            # The period is about 0.65 ns per stage; two more periods than measured.
            stop = (periods + 2) * n * 0.65e-9
            printf ".IC V(n0)=0 V(n1)=3.3\n.TRAN 10p %.6g tmax=50p\n.PUNCH TRAN V(n0)\n.END\n", stop > vlt
            # A text raw file, for the crossings (ngspice -b -r runs no measures).
            printf ".ic v(n0)=0 v(n1)=3.3\n.options filetype=ascii\n.save v(n0)\n.tran 10p %.6g 0 50p\n.end\n", stop > cir
        }
    }'
}

case_chain()
{
    for n in "$@"; do
        inverters "$n" "chain$n" chain
        run_osprey "chain $n" "chain$n.vlt" -o csdf | tee "$BENCH_DIR/o"
        run_ngspice "chain $n" "chain$n.cir" | tee "$BENCH_DIR/n"
        device_per_stage "$BENCH_DIR/o" "$((2 * n))"
        device_per_stage "$BENCH_DIR/n" "$((2 * n))"
    done
}

case_threads()
{
    for n in "$@"; do
        inverters "$n" "chain$n" chain
        for t in 1 2 4 8; do
            run_osprey "chain $n threads $t" "chain$n.vlt" -o csdf --numcpus "$t"
        done
    done
}

# The mean period from the third rising crossing of 1.65 V to crossing number $1, interpolated
# between the points, of "time value" lines on the input.
period_of()
{
    awk -v last="$1" '
        {
            if (have && pv < 1.65 && $2 >= 1.65) {
                r[++k] = pt + (1.65 - pv) * ($1 - pt) / ($2 - pv)
            }
            pt = $1; pv = $2; have = 1
        }
        END { if (k >= last) printf "%.9g", (r[last] - r[3]) / (last - 3) }'
}

# V(n0) of our ASCII results, one "time value" line per point.
osprey_wave()
{
    awk '/^Xvalue = / { t = $3; x = 1; next } x && / Vn0 = / { print t, $4 }' "$1"
}

# V(n0) of ngspice's text raw file (time and the one saved vector), one "time value" line per
# point.
ngspice_wave()
{
    awk '/^Values:/ { x = 1; next } x && NF == 2 { t = $2; next } x && NF == 1 { print t, $1 }' "$1"
}

case_ring()
{
    periods=${PERIODS:-100}
    for n in "$@"; do
        inverters "$n" "ring$n" ring
        run_osprey "ring $n" "ring$n.vlt" -o ascii
        run_ngspice "ring $n" "ring$n.cir"
        ours=$(osprey_wave "$BENCH_DIR/ring$n.vlt.ascii.transient" | period_of "$periods")
        theirs=$(ngspice_wave "$BENCH_DIR/ring $n.raw" | period_of "$periods")
        awk -v o="${ours:-0}" -v s="${theirs:-0}" 'BEGIN {
            printf "    period: osprey %.6f ns, ngspice %.6f ns, relative difference %+.3f%%\n", 1e9 * o, 1e9 * s,
                (s > 0 ? 100 * (o - s) / s : 0)
        }'
    done
}

# N transistors side by side on one bias, each of its own width (N size-dependent sets) or all
# of one width (one set): the set-up and the operating point in both programs.
case_sizes()
{
    for n in "$@"; do
        for kind in distinct one; do
            awk -v n="$n" -v kind="$kind" -v vlt="$BENCH_DIR/sizes_$kind.vlt" -v cir="$BENCH_DIR/sizes_$kind.cir" \
                -v nc="$cards" -v snc="$spice_cards" -v opts="$spice_options" 'BEGIN {
                print "Sizes: " n " " kind > vlt
                print "* sizes: " n " " kind > cir
                print "VD d 0 1\nVG g 0 1.2" > vlt
                print "vd d 0 1\nvg g 0 1.2" > cir
                for (i = 0; i < n; ++i) {
                    w = kind == "one" ? 10 : 10 + 0.001 * i
                    printf "M%d d g 0 0 nch w=%.6g l=1\n", i, w > vlt
                    printf "m%d d g 0 0 nch w=%.6gu l=1u\n", i, w > cir
                }
                printf ".MODEL nch NMOS (level=49 %s tnom=27)\n.OP\n.END\n", nc > vlt
                printf ".model nch nmos (level=8 %s tnom=27)\n.options %s\n.op\n.end\n", snc, opts > cir
            }'
            run_osprey "sizes $n $kind" "sizes_$kind.vlt" -o csdf
            run_ngspice "sizes $n $kind" "sizes_$kind.cir"
        done
    done
}

# The common-source stage's AC sweep of N points (default 1000) with acnqsmod 0 and 1.
case_acsweep()
{
    for n in "$@"; do
        for q in 0 1; do
            awk -v n="$n" -v q="$q" -v vlt="$BENCH_DIR/ac$q.vlt" -v cir="$BENCH_DIR/ac$q.cir" \
                -v nc="$cards" -v snc="$spice_cards" -v opts="$spice_options" 'BEGIN {
                print "AC sweep acnqsmod " q > vlt
                print "* ac sweep acnqsmod " q > cir
                print "VDD vdd 0 3.3\nVG g 0 dc 1.2 ac 1\nRD vdd d 10k" > vlt
                print "vdd vdd 0 3.3\nvg g 0 dc 1.2 ac 1\nrd vdd d 10k" > cir
                printf "M1 d g 0 0 nch w=10 l=1 acnqsmod=%d\n", q > vlt
                printf "m1 d g 0 0 nch w=10u l=1u\n" > cir
                printf ".MODEL nch NMOS (level=49 %s tnom=27)\n.AC LIN %d 1k 100g\n.PUNCH AC V(d)\n.END\n", nc, n > vlt
                printf ".model nch nmos (level=8 %s tnom=27 acnqsmod=%d)\n.options %s\n.ac lin %d 1k 100g\n.end\n", snc, q, opts, n > cir
            }'
            run_osprey "acsweep $n acnqsmod $q" "ac$q.vlt" -o csdf
            run_ngspice "acsweep $n acnqsmod $q" "ac$q.cir"
        done
    done
}

what=${1:-chain}
[ $# -gt 0 ] && shift
if [ $# -eq 0 ]; then
    case $what in
    ring) set -- 101 ;;
    acsweep) set -- 1000 ;;
    *) set -- 10000 ;;
    esac
fi
"case_$what" "$@"
