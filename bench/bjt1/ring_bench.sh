#!/bin/sh
# An 11-stage resistor-loaded bipolar ring oscillator of the second bipolar family (level=1)
# over 200 ns, beside ngspice -b (Debian's, as a separate program; its Gummel-Poon model on the
# same card, at 26.99152 C with tnom there too, where its thermal voltage is ours at 27 C): each
# stage a transistor whose collector hangs from VCC 5 V through 1 kOhm and whose base is fed
# from the previous collector through 10 kOhm; a 1 ns current pulse into the first base starts
# it. Prints both runs' statistics and the period of V(c0) (twice the mean distance of its
# crossings of 2.5 V after the first 30 ns) in both programs. Aim: the periods within 0.5 %.
# Usage: bench/bjt1/ring_bench.sh
set -u
. "$(dirname "$0")/../support/program_bench.sh"
bench_init

# rbm stated equal to rb and dcap=1: ngspice's defaults (a constant base resistance, the SPICE
# form of the depletion charge above fc·vj).
card="is=1e-15 bf=100 br=2 vaf=50 rb=20 rbm=20 rc=5 re=1 cje=0.2p cjc=0.1p cjs=0.1p tf=0.05n tr=0.1n"
awk -v vlt="$BENCH_DIR/ring.vlt" -v cir="$BENCH_DIR/ring.cir" -v card="$card" 'BEGIN {
    n = 11
    print "Ring oscillator" > vlt
    print "* ring oscillator" > cir
    print "VCC vcc 0 dc 5\nIK 0 b0 PULSE(0 1m 0 0.1n 0.1n 1n 1)" > vlt
    print "vcc vcc 0 dc 5\nik 0 b0 pulse(0 1m 0 0.1n 0.1n 1n 1)" > cir
    for (i = 0; i < n; ++i) {
        p = (i + n - 1) % n
        printf "RC%d vcc c%d 1k\nRB%d c%d b%d 10k\nQ%d c%d b%d 0 qm\n", i, i, i, p, i, i, i, i > vlt
        printf "rc%d vcc c%d 1k\nrb%d c%d b%d 10k\nq%d c%d b%d 0 qm\n", i, i, i, p, i, i, i, i > cir
    }
    printf ".MODEL qm NPN (%s level=1 dcap=1 tnom=27)\n.options reltol=1e-4\n.TRAN 0.05n 200n tmax=0.05n\n", card > vlt
    printf ".PUNCH TRAN V(c0)\n.END\n" > vlt
    printf ".model qm npn (%s)\n.options acct reltol=1e-4 temp=26.99152 tnom=26.99152\n", card > cir
    printf ".control\nset filetype=ascii\ntran 0.05n 200n 0 0.05n\nwrdata ring.ngspice.txt v(c0)\n.endc\n.end\n" > cir
}'
run_osprey "ring" ring.vlt -o ascii
run_ngspice "ring" ring.cir
# period file time-column value-column: twice the mean distance of the crossings of 2.5 V (both
# ways) after the first 30 ns, each linearly interpolated.
period()
{
    awk -v x="$2" -v y="$3" '$0 ~ /^[ \t]*[-0-9.]/ && NF >= y {
        t = $x + 0; v = $y + 0
        if (have && t > 30e-9 && (pv - 2.5) * (v - 2.5) < 0) {
            c = pt + (2.5 - pv) * (t - pt) / (v - pv)
            if (n == 0) { first = c }
            last = c; ++n
        }
        pt = t; pv = v; have = 1
    } END { if (n > 1) printf "%.6e %d", 2 * (last - first) / (n - 1), n; else printf "none 0" }' "$1"
}
awk '/^Xvalue/ { t = $3 } /Vc0 = / { print t, $4 }' "$BENCH_DIR/ring.vlt.ascii.transient" \
    > "$BENCH_DIR/ring.osprey.txt"
ours=$(period "$BENCH_DIR/ring.osprey.txt" 1 2)
theirs=$(period "$BENCH_DIR/ring.ngspice.txt" 1 2)
echo "$ours $theirs" | awk '{
    printf "period of V(c0): osprey %s s (%d crossings)  ngspice %s s (%d crossings)", $1, $2, $3, $4
    if ($1 + 0 > 0 && $3 + 0 > 0) printf "  difference %.3f %%", 100 * ($1 - $3) / $3
    printf "\n"
}'
