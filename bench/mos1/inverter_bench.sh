#!/bin/sh
# CMOS inverters through the program, beside ngspice -b (Debian's, as a separate program) on
# the same level 1 cards without an oxide thickness (so both integrate the same capacitances:
# the loads only), nch vto=0.7 and pch vto=-0.7, both kp=20u lambda=0.02, w=2 l=1 (w=2u l=1u
# for ngspice), with the same tolerances (reltol 1e-3, vabstol 1e-6, gmin 1e-12) and maximum
# step.
#   chain N       N inverters in a chain (2N devices), 10 fF on each output, the input a pulse
#                 PULSE(0 5 0.2n 50p 50p 1n 2n): an operating point and then 5 ns of switching
#                 (maximum step 10 ps), one thread: set-up, operating point and transient wall
#                 time, points, iterations, device evaluation and load time per device and
#                 iteration in both programs (ngspice reports its load time; ours is "eval" plus
#                 "load"; the shared helper's line says "per stage", here it is per device)
#   threads N     the chain of N on 1, 2, 4 and 8 threads
#   ring N        an N-stage ring oscillator (N odd, 10 fF per stage, started by initial
#                 conditions on its first two nodes), PERIODS (default 100) periods of about
#                 0.241 ns per stage and maximum step 50 ps: wall time, points and iterations of
#                 both programs, and the period (the mean between the third rise of V(n0)
#                 through 2.5 V and the last whole one) of each and their relative difference
# Usage: bench/mos1/inverter_bench.sh [chain|threads|ring] [N ...] (chain and threads default
# to N = 10000, ring to 101). LEVEL=2 or LEVEL=3 runs the same circuits with level 2 or 3
# cards in both programs (level 2: the cards above; level 3, which has no lambda: kappa 0.2 and
# nsub 1e16 instead); both then carry their oxide's charges (tox 1e-7 by default), each its
# own charge model, so compare the cost, not the waveforms.
# PERIODS shortens (or lengthens) the ring's run; OSPREY names the program (see
# ../support/program_bench.sh).
#
# Measured on 2026-12-30, 15-core machine, load 0.9 (the program built at b07d9f7d, ngspice-39,
# whose deck then had no .op: it ran one operating point to our two):
#   chain 1000    osprey 0.69 s, ngspice 0.69 s; 542 accepted points (+15 rejected), 1138
#                 iterations against 541 (+0) and 1233; device time 105 ns per device and
#                 iteration against ngspice's load 138 ns; 1 -> 8 threads 0.69 s -> 0.74 s
#                 (too small to share)
#   ring 101      osprey 7.5 s, 112132 accepted points (+3), 2.33 iterations per point; ngspice
#                 6.1 s, 49666 (+0), 3.01 per point; period 24.5329 ns against 24.5814 ns
#                 (-0.198 %)
# Both decks with an operating point and the transient (each program computes the
# transient's initial point again, 836 iterations for ours at 10^4 and 816 for ngspice's),
# minimum of 3 runs, machine load 12 to 32 from other work:
#   chain 10000   osprey 15.81 s (operating point 4.37 s), ngspice 21.94 s (its transient
#                 10.82 s); device time 230 ns per device and iteration against ngspice's load
#                 307 ns. Before the level 1 evaluation read its bias nodes from its own record
#                 and the DC right-hand side was loaded by rows: 22.68 s (operating point
#                 6.70 s), with only the first 18.94 s (5.81 s)
#   threads       1 -> 2 -> 4 -> 8: 16.83 s -> 13.68 s -> 12.24 s -> 11.95 s (1.41x) at load 26
#                 on 15 cores; before the row loading, at load 14: 18.62 s -> 14.91 s -> 11.58 s
#                 -> 9.52 s (1.96x); at 8 threads the loading still took 1.3 s of 2.0 s
# Levels 2 and 3, measured on 2026-12-31 (the program at eac03370, ngspice-39, machine load 13
# to 42 from other work), chains with an operating point and the transient:
#   LEVEL=2 chain 1000    osprey 1.12 s, ngspice 1.25 s; 201 ns against 180 ns per device and
#                         iteration
#   LEVEL=2 chain 10000   osprey 24.8 s (operating point 7.7 s), ngspice 26.8 s; 338 ns against
#                         345 ns
#   LEVEL=3 chain 1000    osprey 1.39 s, ngspice 1.04 s; 188 ns against 150 ns
#   LEVEL=3 chain 10000   osprey 27.3 s (operating point 8.5 s), ngspice 24.3 s; 356 ns against
#                         316 ns (31.4 s and 444 ns while the charges read their bias through
#                         the device's node list)
#   LEVEL=3 threads 10000 1 -> 2 -> 4 -> 8: 27.1 s -> 20.9 s -> 13.9 s -> 10.4 s (2.61x, load 6
#                         to 11)
set -u
. "$(dirname "$0")/../support/program_bench.sh"
bench_init

spice_options="acct gmin=1e-12 reltol=1e-3 vntol=1e-6 abstol=1e-12 temp=27 tnom=27"
level=${LEVEL:-1}
if [ "$level" = 3 ]; then
    cards="vto=0.7 kp=20u kappa=0.2 nsub=1e16"
    pcards="vto=-0.7 kp=20u kappa=0.2 nsub=1e16"
else
    cards="vto=0.7 kp=20u lambda=0.02"
    pcards="vto=-0.7 kp=20u lambda=0.02"
fi

# inverters n name kind: kind "chain" (input n0, node k the output of stage k) or "ring"
# (node (k + 1) mod n the output of stage k).
inverters()
{
    awk -v n="$1" -v vlt="$BENCH_DIR/$2.vlt" -v cir="$BENCH_DIR/$2.cir" -v kind="$3" -v opts="$spice_options" \
        -v nc="$cards" -v pc="$pcards" -v lv="$level" -v periods="${PERIODS:-100}" 'BEGIN {
        print "CMOS inverters: " kind " of " n > vlt
        print "* cmos inverters: " kind " of " n > cir
        print "VDD vdd 0 dc 5" > vlt
        print "vdd vdd 0 dc 5" > cir
        if (kind == "chain") {
            print "VIN n0 0 PULSE(0 5 0.2n 50p 50p 1n 2n)" > vlt
            print "vin n0 0 pulse(0 5 0.2n 50p 50p 1n 2n)" > cir
        }
        for (i = 0; i < n; ++i) {
            o = kind == "ring" ? (i + 1) % n : i + 1
            printf "MN%d n%d n%d 0 0 nch w=2 l=1\nMP%d n%d n%d vdd vdd pch w=2 l=1\nC%d n%d 0 10f\n", i, o, i, i, o, i, i, o > vlt
            printf "mn%d n%d n%d 0 0 nch w=2u l=1u\nmp%d n%d n%d vdd vdd pch w=2u l=1u\nc%d n%d 0 10f\n", i, o, i, i, o, i, i, o > cir
        }
        printf ".MODEL nch NMOS (level=%s %s tnom=27)\n.MODEL pch PMOS (level=%s %s tnom=27)\n", lv, nc, lv, pc > vlt
        printf ".model nch nmos (level=%s %s)\n.model pch pmos (level=%s %s)\n.options %s\n", lv, nc, lv, pc, opts > cir
        print ".options gmin=1e-12" > vlt
        if (kind == "chain") {
            printf ".OP\n.TRAN 1p 5n tmax=10p\n.PUNCH TRAN V(n1) V(n%d)\n.END\n", n > vlt
            # The same two analyses as ours: an operating point, then the transient (which
            # computes its own initial point in both programs).
            printf ".save v(n1) v(n%d)\n.op\n.tran 1p 5n 0 10p\n.end\n", n > cir
        } else {
            # The period is about 0.241 ns per stage; two more periods than measured.
            stop = (periods + 2) * n * 0.241e-9
            printf ".IC V(n0)=0 V(n1)=5\n.TRAN 10p %.6g tmax=50p\n.PUNCH TRAN V(n0)\n.END\n", stop > vlt
            # A text raw file, for the crossings (ngspice -b -r runs no measures).
            printf ".ic v(n0)=0 v(n1)=5\n.options filetype=ascii\n.save v(n0)\n.tran 10p %.6g 0 50p\n.end\n", stop > cir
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

# The mean period from the third rising crossing of 2.5 V to crossing number $1, interpolated
# between the points, of "time value" lines on the input.
period_of()
{
    awk -v last="$1" '
        {
            if (have && pv < 2.5 && $2 >= 2.5) {
                r[++k] = pt + (2.5 - pv) * ($1 - pt) / ($2 - pv)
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

what=${1:-chain}
[ $# -gt 0 ] && shift
if [ $# -eq 0 ]; then
    if [ "$what" = ring ]; then set -- 101; else set -- 10000; fi
fi
"case_$what" "$@"
