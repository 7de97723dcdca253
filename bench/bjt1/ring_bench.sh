#!/bin/sh
# An 11-stage resistor-loaded bipolar ring oscillator of the second bipolar family (level=1)
# over 200 ns, beside ngspice -b (Debian's, as a separate program; its Gummel-Poon model on the
# same card, at 26.99152 C with tnom there too, where its thermal voltage is ours at 27 C): each
# stage a transistor whose collector hangs from VCC 5 V through 1 kOhm and whose base is fed
# from the previous collector through 4.7 kOhm; a 1 ns current pulse into the first base starts
# it. Prints both runs' statistics and the period of V(c0) (the mean distance of its rising
# crossings of 2.5 V after the first 50 ns) in both programs. Aim: the periods within 0.5 %.
# Usage: bench/bjt1/ring_bench.sh
set -u
. "$(dirname "$0")/../support/program_bench.sh"
bench_init

card="is=1e-15 bf=100 br=2 vaf=50 rb=20 rc=5 re=1 cje=2p cjc=1p cjs=0.5p tf=0.3n tr=2n"
awk -v vlt="$BENCH_DIR/ring.vlt" -v cir="$BENCH_DIR/ring.cir" -v card="$card" 'BEGIN {
    n = 11
    print "Ring oscillator" > vlt
    print "* ring oscillator" > cir
    print "VCC vcc 0 dc 5\nIK 0 b0 PULSE(0 1m 0 0.1n 0.1n 1n 1)" > vlt
    print "vcc vcc 0 dc 5\nik 0 b0 pulse(0 1m 0 0.1n 0.1n 1n 1)" > cir
    for (i = 0; i < n; ++i) {
        p = (i + n - 1) % n
        printf "RC%d vcc c%d 1k\nRB%d c%d b%d 4.7k\nQ%d c%d b%d 0 qm\n", i, i, i, p, i, i, i, i > vlt
        printf "rc%d vcc c%d 1k\nrb%d c%d b%d 4.7k\nq%d c%d b%d 0 qm\n", i, i, i, p, i, i, i, i > cir
    }
    printf ".MODEL qm NPN (%s level=1 tnom=27)\n.options reltol=1e-4\n.TRAN 0.05n 200n tmax=0.05n\n", card > vlt
    printf ".PUNCH TRAN V(c0)\n.END\n" > vlt
    printf ".model qm npn (%s)\n.options acct reltol=1e-4 temp=26.99152 tnom=26.99152\n", card > cir
    printf ".control\nset filetype=ascii\ntran 0.05n 200n 0 0.05n\nwrdata ring.ngspice.txt v(c0)\n.endc\n.end\n" > cir
}'
run_osprey "ring" ring.vlt -o ascii
run_ngspice "ring" ring.cir
# period file column: rising crossings of 2.5 V after 50 ns, linearly interpolated.
period()
{
    awk -v x="$2" -v y="$3" '$0 ~ /^[ \t]*[-0-9.]/ && NF >= y {
        t = $x + 0; v = $y + 0
        if (have && t > 50e-9 && pv < 2.5 && v >= 2.5) {
            c = pt + (2.5 - pv) * (t - pt) / (v - pv)
            if (n > 0) { sum += c - last }
            last = c; ++n
        }
        pt = t; pv = v; have = 1
    } END { if (n > 1) printf "%.6e", sum / (n - 1); else printf "none" }' "$1"
}
ours=$(period "$BENCH_DIR/ring.vlt.ascii.transient" 1 2)
theirs=$(period "$BENCH_DIR/ring.ngspice.txt" 1 2)
echo "period of V(c0): osprey $ours s  ngspice $theirs s" |
    awk '{ print; if ($5 + 0 > 0 && $8 + 0 > 0) printf "difference %.3f %%\n", 100 * ($5 - $8) / $8 }'
