#!/bin/sh
# The coupled line through the program beside ngspice -b (Debian's, as a separate program), the
# same circuit, stop time and maximum step: a pulse (0 -> 1 V, 0.1 ns edges) into conductor 1
# through 50 Ohm, every other end 50 Ohm to ground; per metre L 3.1e-7 on the diagonal and 6e-8
# between neighbours, C 1.2e-10 and -2e-11, Ro 5 Ohm; 1 m; 100 ns at steps of at most 0.01 ns
# (10^4 steps). ngspice's references: LTRA and TXL for one conductor, CPL for 2, 4 and 8 (its
# CPL crashes from 9 conductors on and shows no series loss: a timing reference only). Each
# pair runs side by side, RUNS times (default 5); the minimum wall time of each is printed.
# Usage: bench/mtline/mtline_bench.sh [conductor counts...]   (default 1 2 4 8 16)
set -u
. "$(dirname "$0")/../support/program_bench.sh"
bench_init
runs=${RUNS:-5}
[ $# -gt 0 ] || set -- 1 2 4 8 16

# write n: line.rlgc, mtline<n>.vlt and the ngspice decks of n conductors in $BENCH_DIR.
write()
{
    awk -v n="$1" -v dir="$BENCH_DIR" 'function entry(i, j, self, mutual) {
            return i == j ? self : ((i - j == 1 || j - i == 1) ? mutual : 0)
        }
        BEGIN {
        rlgc = dir "/line" n ".rlgc"
        print "* " n " coupled conductors, per metre" > rlgc
        print n > rlgc
        for (m = 0; m < 3; ++m) {
            line = ""
            for (i = 1; i <= n; ++i) for (j = 1; j <= i; ++j) {
                if (m == 0) v = entry(i, j, 3.1e-7, 6e-8)
                if (m == 1) v = entry(i, j, 1.2e-10, -2e-11)
                if (m == 2) v = (i == j) ? 5 : 0
                line = line " " v
            }
            print line > rlgc
        }
        vlt = dir "/mtline" n ".vlt"
        print "coupled line of " n > vlt
        print "V1 s 0 pulse(0 1 0 0.1n 0.1n 1 2)\nR1 s a1 50" > vlt
        pins = ""
        for (k = 1; k <= n; ++k) pins = pins " a" k
        pins = pins " 0"
        for (k = 1; k <= n; ++k) pins = pins " b" k
        printf "W1%s 0 n=%d l=1 rlgcfile=\"line%d.rlgc\" risetime=3e-10\n", pins, n, n > vlt
        for (k = 1; k <= n; ++k) {
            if (k > 1) printf "RA%d a%d 0 50\n", k, k > vlt
            printf "RB%d b%d 0 50\n", k, k > vlt
        }
        print ".TRAN 0.01n 100n tmax=0.01n\n.PUNCH TRAN V(b1)\n.END" > vlt
        head = "* coupled line of " n "\nv1 s 0 pulse(0 1 0 0.1n 0.1n 1 2)\nr1 s a1 50"
        ends = ""
        for (k = 1; k <= n; ++k) {
            if (k > 1) ends = ends sprintf("ra%d a%d 0 50\n", k, k)
            ends = ends sprintf("rb%d b%d 0 50\n", k, k)
        }
        tail = ".options acct\n.save v(b1)\n.tran 0.01n 100n 0 0.01n\n.end"
        if (n == 1) {
            ltra = dir "/ltra1.cir"
            print head "\no1 a1 0 b1 0 lline\n" ends ".model lline ltra r=5 l=3.1e-7 g=0 c=1.2e-10 len=1\n" tail > ltra
            txl = dir "/txl1.cir"
            print head "\ny1 a1 0 b1 0 tline\n" ends ".model tline txl r=5 l=3.1e-7 g=0 c=1.2e-10 length=1\n" tail > txl
        } else if (n <= 8) {
            cpl = dir "/cpl" n ".cir"
            r = ""; l = ""; g = ""; c = ""
            for (i = 1; i <= n; ++i) for (j = i; j <= n; ++j) {
                r = r " " ((i == j) ? 5 : 0)
                l = l " " entry(i, j, 3.1e-7, 6e-8)
                g = g " 0"
                c = c " " entry(i, j, 1.2e-10, -2e-11)
            }
            printf "%s\np1%s 0%s 0 pline\n%s.model pline cpl r=%s l=%s g=%s c=%s length=1\n%s\n", head, \
                substr(pins, 1, index(pins, " 0") - 1), substr(pins, index(pins, " 0") + 2), ends, r, l, g, c, tail > cpl
        }
    }'
}

# best label: the minimum wall time of the lines in $BENCH_DIR/runs.
best()
{
    awk -v l="$1" '{ for (k = 1; k <= NF; ++k) if ($k == "wall") w = $(k + 1);
        if (!have || w < m) { m = w; have = 1 } }
        END { printf "%-24s min wall of %d runs: %8.3f s\n", l, NR, m }' "$BENCH_DIR/runs"
}

for n in "$@"; do
    write "$n"
    for kind in mtline ltra txl cpl; do
        case $kind in
        mtline) net="mtline$n.vlt" ;;
        *) net="$kind$n.cir"; [ -f "$BENCH_DIR/$net" ] || continue ;;
        esac
        : > "$BENCH_DIR/runs"
        k=0
        while [ $k -lt "$runs" ]; do
            if [ $kind = mtline ]; then
                run_osprey "mtline n=$n" "$net" -o none --plugin devpack_mtline >> "$BENCH_DIR/runs"
            else
                run_ngspice "$kind n=$n" "$net" >> "$BENCH_DIR/runs"
            fi
            k=$((k + 1))
        done
        head -1 "$BENCH_DIR/runs"
        best "$kind n=$n"
    done
done
