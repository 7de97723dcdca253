#!/bin/sh
# The CSDF writer's share of a transient: 10^5 points of 100 signals (a 100-section RC ladder
# under a sine, maximum step 1 ns over 100 us), run once writing CSDF and once writing nothing;
# the share is the difference over the CSDF run's analysis time, beside the program's own
# "Solver: Output" profile. ngspice -b writing the same 100 vectors to a raw file is the
# reference. Aim: CSDF writing under 10 % of the transient. On a shared machine a single pair
# of runs says little: the two runs alternate BENCH_REPEAT times (default 5) and the share is
# taken from the medians. With OSPREY_BASE set to another build's program, each round runs
# that program's pair too (base, then this build), and both shares are printed, with the
# medians of the analysis thread's output phase.
# Usage: [BENCH_REPEAT=n] [OSPREY_BASE=path] bench/passive/csdf_share_bench.sh
set -u
. "$(dirname "$0")/../support/program_bench.sh"
bench_init

awk -v vlt="$BENCH_DIR/csdf.vlt" -v cir="$BENCH_DIR/csdf.cir" 'BEGIN {
    print "100 signals over 1e5 points" > vlt
    print "* 100 signals over 1e5 points" > cir
    print "V1 n0 0 SIN(0 1 100k)" > vlt
    print "v1 n0 0 sin(0 1 100k)" > cir
    punch = ".PUNCH TRAN"
    save = ".save"
    for (i = 0; i < 100; ++i) {
        printf "R%d n%d n%d 10\nC%d n%d 0 10p\n", i, i, i + 1, i, i + 1 > vlt
        printf "r%d n%d n%d 10\nc%d n%d 0 10p\n", i, i, i + 1, i, i + 1 > cir
        punch = punch sprintf(" V(n%d)", i + 1)
        save = save sprintf(" v(n%d)", i + 1)
    }
    print ".options gmin=1e-12\n.TRAN 1n 100u tmax=1n\n" punch "\n.END" > vlt
    print ".options acct gmin=1e-12 reltol=1e-3 vntol=1e-6 abstol=1e-11\n" save "\n.tran 1n 100u 0 1n\n.end" > cir
}'
programs="this"
[ -n "${OSPREY_BASE:-}" ] && programs="base this"
for p in $programs; do
    : > "$BENCH_DIR/with.$p"
    : > "$BENCH_DIR/without.$p"
done
this=$OSPREY
i=0
while [ "$i" -lt "${BENCH_REPEAT:-5}" ]; do
    for p in $programs; do
        if [ "$p" = base ]; then OSPREY=$OSPREY_BASE; else OSPREY=$this; fi
        run_osprey "$p csdf 1e5 x 100" csdf.vlt -o csdf | tee -a "$BENCH_DIR/with.$p"
        run_osprey "$p none 1e5 x 100" csdf.vlt -o none | tee -a "$BENCH_DIR/without.$p"
    done
    i=$((i + 1))
done
OSPREY=$this
run_ngspice "raw 1e5 x 100" csdf.cir
# The median of a field ("analyses", "output") of a file of run lines.
median_of()
{
    awk -v f="$1" '{ for (k = 1; k <= NF; ++k) if ($k == f) print $(k + 1) }' "$2" | sort -n |
        awk '{ v[NR] = $1 } END { print (NR % 2 == 1) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'
}
for p in $programs; do
    awk -v p="$p" -v a="$(median_of analyses "$BENCH_DIR/with.$p")" -v b="$(median_of analyses "$BENCH_DIR/without.$p")" \
        -v oa="$(median_of output "$BENCH_DIR/with.$p")" -v ob="$(median_of output "$BENCH_DIR/without.$p")" 'BEGIN {
        printf "  %s: CSDF share of the transient (medians): %.1f %% (%.3f s of %.3f s); output phase %.3f s (none %.3f s)\n",
            p, 100 * (a - b) / a, a - b, a, oa, ob
    }'
done
ls -l "$BENCH_DIR/csdf.vlt.csd" | awk '{ printf "  CSDF file: %.1f MB\n", $5 / 1e6 }'
