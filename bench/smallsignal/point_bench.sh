#!/bin/sh
# The small-signal analyses' time per frequency and the noise analysis on threads, on the RC
# ladders of bench/support/rc_ladder.sh (n sections of 1 kOhm and 1 pF, a unit AC source),
# beside ngspice -b (Debian's, as a separate program) on the same circuits:
#   ac      AC at 101 frequencies (1 Hz to 10 kHz, 25 a decade) and at 1 (1 kHz): the
#           difference of the two analysis phases over 100 is the time per frequency, with the
#           operating point and the one ordering of the complex matrix left out (ours: the
#           "Analyses" wall of --stats; ngspice: its "AC analysis time")
#   noise   noise over the same band at the output node, source v1, on 1, 2, 4 and 8 threads
#           (--numcpus; ngspice has no choice: its "Total analysis time" once a round)
# The runs go in rounds, program and ngspice interleaved; every figure is the median of its
# rounds, beside the load averages the rounds started at.
# Usage: [OSPREY=program] [ROUNDS=3] bench/smallsignal/point_bench.sh [ac|noise ...] [-- sizes]
# (both cases, sizes 10000 100000 by default)
set -u
. "$(dirname "$0")/../support/program_bench.sh"
. "$(dirname "$0")/../support/rc_ladder.sh"
bench_init

cases=""
while [ $# -gt 0 ] && [ "$1" != "--" ]; do cases="$cases $1"; shift; done
[ $# -gt 0 ] && shift
sizes=${*:-10000 100000}
[ -n "$cases" ] || cases="ac noise"
rounds=${ROUNDS:-3}

# Seconds of the last "Analyses" profile line of a log of ours.
analyses() { osprey_wall Analyses "$1"; }
# A field "name = value" of ngspice's statistics.
ngspice_field() { grep -m1 "^$2 = " "$1" | awk '{ print $NF }'; }
median() { sort -n | awk '{ v[NR] = $1 } END { if (NR == 0) print "-"; else if (NR % 2) print v[(NR + 1) / 2]; else printf "%.4f\n", (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

ours() # log netlist [args]
{
    log=$1
    net=$2
    shift 2
    (cd "$BENCH_DIR" && "$OSPREY" --plugin voltaic "$net" --stats -o none "$@" > "$log" 2>&1) ||
        { tail -20 "$log" >&2; exit 1; }
}

theirs() # log netlist
{
    (cd "$BENCH_DIR" && ngspice -b "$2" > "$1" 2>&1) || { tail -20 "$1" >&2; exit 1; }
}

noise_decks() # n base
{
    awk -v n="$1" -v vlt="$2.vlt" -v cir="$2.cir" 'BEGIN {
        print "RC ladder noise" > vlt
        print "* RC ladder noise" > cir
        print "V1 n0 0 DC 0 AC 1" > vlt
        print "v1 n0 0 dc 0 ac 1" > cir
        for (i = 0; i < n; ++i) {
            printf "R%d n%d n%d 1k\nC%d n%d 0 1p\n", i, i, i + 1, i, i + 1 > vlt
            printf "r%d n%d n%d 1k\nc%d n%d 0 1p\n", i, i, i + 1, i, i + 1 > cir
        }
        printf ".NOISE DEC NP=25 START=1 STOP=10k OUTP=n%d INSRC=v1\n.PUNCH NOISE ONOISE\n.END\n", n > vlt
        printf ".options acct\n.noise v(n%d) v1 dec 25 1 10k\n.print noise onoise_spectrum\n.end\n", n > cir
    }'
}

for n in $sizes; do
    for c in $cases; do
        d="$BENCH_DIR/$c$n"
        mkdir -p "$d"
        loads=""
        case "$c" in
        ac)
            rc_ladder "$n" ac "$d/full"
            sed 's/^\.AC DEC 25 1 10k$/.AC POINTS 1 1k/' "$d/full.vlt" > "$d/one.vlt"
            sed 's/^\.ac dec 25 1 10k$/.ac lin 1 1k 1k/' "$d/full.cir" > "$d/one.cir"
            r=0
            while [ "$r" -lt "$rounds" ]; do
                loads="$loads $(bench_load)"
                for k in full one; do
                    ours "$d/$k.$r.log" "$c$n/$k.vlt"
                    theirs "$d/$k.$r.ng" "$c$n/$k.cir"
                    echo "$(analyses "$d/$k.$r.log")" >> "$d/$k.ours"
                    echo "$(ngspice_field "$d/$k.$r.ng" 'AC analysis time')" >> "$d/$k.theirs"
                done
                r=$((r + 1))
            done
            for who in ours theirs; do
                full=$(median < "$d/full.$who")
                one=$(median < "$d/one.$who")
                awk -v w="$who" -v n="$n" -v f="$full" -v o="$one" -v l="$loads" 'BEGIN {
                    printf "ac %7d %-7s 101 points %8.3f s  1 point %8.3f s  per frequency %7.3f ms  load%s\n",
                        n, (w == "ours" ? "osprey" : "ngspice"), f, o, 10 * (f - o), l
                }'
            done
            ;;
        noise)
            noise_decks "$n" "$d/noise"
            r=0
            while [ "$r" -lt "$rounds" ]; do
                loads="$loads $(bench_load)"
                for t in 1 2 4 8; do
                    ours "$d/$t.$r.log" "$c$n/noise.vlt" --numcpus "$t"
                    echo "$(analyses "$d/$t.$r.log")" >> "$d/$t.ours"
                done
                theirs "$d/$r.ng" "$c$n/noise.cir"
                echo "$(ngspice_field "$d/$r.ng" 'Total analysis time (seconds)')" >> "$d/theirs"
                r=$((r + 1))
            done
            line="noise $n osprey"
            for t in 1 2 4 8; do line="$line  $t: $(median < "$d/$t.ours") s"; done
            echo "$line  ngspice $(median < "$d/theirs") s  load$loads"
            ;;
        *) echo "unknown case $c" >&2; exit 2 ;;
        esac
    done
done
