#!/bin/sh
# Digital chains through the program:
#   chain N     an analog 10 MHz pulse (0/1 V, 1 ns edges) through an a2d bridge, N inverters
#               (1 ns delays) and a d2a bridge, 10 us (tstep 0.1 ns): wall time, points and
#               rejected points, events (gate output changes: 2 per input period and gate),
#               events per second of the analyses and points per event; the same chain in
#               ngspice-39 (adc_bridge, d_inverter, dac_bridge) for wall time only, since its
#               event-driven bridges time their steps differently
#   threads N   the chain of N on 1, 2, 4 and 8 threads
#   vco         a VCO at 1 MHz driving 10 divide-by-two stages (dff fed from its own nout),
#               1 ms: points and wall time
# Usage: bench/digital/digital_bench.sh [chain|threads|vco] [N ...] (N defaults to 1000).
# OSPREY names the program (see ../support/program_bench.sh).
#
# Measured on 2026-12-31, 15-core machine, load 16 to 22 from other work (ngspice-39):
#   chain 100     osprey 1.51 s (analyses 1.48 s), 50118 points, 0 rejected, 20000 events:
#                 13.5e3 events/s, 2.51 points per event; ngspice 0.52 s (105102 points)
#   chain 1000    osprey 11.3 s (analyses 11.2 s: eval 2.1, load 2.5, solve 1.4), 45394 points,
#                 0 rejected, 200000 events: 17.9e3 events/s, 0.23 points per event (the edges of
#                 the chain share their points); ngspice 1.12 s (102343 points)
#   threads 1000  1 -> 2 -> 4 -> 8 threads: 11.2 -> 11.9 -> 12.3 -> 12.2 s (no gain: the
#                 per-point passes over the gates are serial, the matrix is tiny)
#   vco           30987 points for 1000 periods, 0.36 s
set -u
. "$(dirname "$0")/../support/program_bench.sh"
bench_init

chain()
{
    awk -v n="$1" -v vlt="$BENCH_DIR/chain$1.vlt" -v cir="$BENCH_DIR/chain$1.cir" 'BEGIN {
        print "Digital chain of " n " inverters" > vlt
        print "* digital chain of " n " inverters" > cir
        print "vin a 0 pulse(0 1 10n 1n 1n 49n 100n)" > vlt
        print "vin a 0 pulse(0 1 10n 1n 1n 49n 100n)" > cir
        print "xa a d0 digital_a2d" > vlt
        print "aadc [a] [d0] adc1" > cir
        for (i = 1; i <= n; ++i) {
            printf "xg%d d%d nd%d d%d digital_gate gate_type=inv num_input=1\n", i, i, i, i - 1 > vlt
            printf "ag%d d%d d%d inv1\n", i, i - 1, i > cir
        }
        printf "xd d%d aout digital_d2a\nrl aout 0 1meg\n", n > vlt
        printf "adac [d%d] [aout] dac1\nrl aout 0 1meg\n", n > cir
        # Each Newton iteration of the operating point carries a level one gate further.
        printf ".options itl1=%d\n", n + 300 > vlt
        printf ".tran 0.1n 10u\n.PUNCH TRAN V(aout)\n.END\n" > vlt
        print ".model adc1 adc_bridge(in_low=0.1 in_high=0.9 rise_delay=1n fall_delay=1n)" > cir
        print ".model inv1 d_inverter(rise_delay=1n fall_delay=1n)" > cir
        print ".model dac1 dac_bridge(out_low=0 out_high=1 t_rise=1n t_fall=1n)" > cir
        print ".options acct" > cir
        print ".save v(aout)\n.tran 0.1n 10u\n.end" > cir
    }'
}

# Events per second of the analyses and points per event from the line run_osprey printed:
# every gate output changes twice per input period (100 periods in 10 us).
events()
{
    awk -v n="$2" '{
        for (k = 1; k <= NF; ++k) {
            if ($k == "analyses") an = $(k + 1)
            if ($k == "points") { p = $(k + 1); r = $(k + 2); gsub(/[^0-9]/, "", r) }
        }
        ev = 2 * 100 * n
        printf "    %d events, %.0f events per second, %.3f points per event, rejected %s\n", ev, ev / an, p / ev, r
    }' "$1"
}

case_chain()
{
    for n in "$@"; do
        chain "$n"
        run_osprey "chain $n" "chain$n.vlt" -o csdf | tee "$BENCH_DIR/o"
        events "$BENCH_DIR/o" "$n"
        if command -v ngspice > /dev/null; then
            run_ngspice "chain $n" "chain$n.cir"
        fi
    done
}

case_threads()
{
    for n in "$@"; do
        chain "$n"
        for t in 1 2 4 8; do
            run_osprey "chain $n threads $t" "chain$n.vlt" -o csdf --numcpus "$t"
        done
    done
}

case_vco()
{
    vlt="$BENCH_DIR/vco.vlt"
    {
        echo "VCO at 1 MHz into 10 divide-by-two stages"
        echo "vc c 0 1"
        echo "xv c q0 digital_vco freq_scale=1e6"
        i=1
        while [ $i -le 10 ]; do
            echo "xf$i q$i nq$i q$((i - 1)) 0 0 nq$i digital_ff ff_type=dff ic=0"
            i=$((i + 1))
        done
        echo "xd q10 aout digital_d2a"
        echo "rl aout 0 1meg"
        echo ".tran 1n 1m"
        echo ".PUNCH TRAN V(aout)"
        echo ".END"
    } > "$vlt"
    run_osprey "vco 10 stages" vco.vlt -o csdf
}

what=${1:-chain}
[ $# -gt 0 ] && shift
[ $# -gt 0 ] || set -- 1000
if [ "$what" = vco ]; then case_vco; else "case_$what" "$@"; fi
