# The RC ladder the whole-run benchmarks share, in both dialects. Sourced, not run.
#
#   . bench/support/rc_ladder.sh
#   rc_ladder n kind base [native-tran-options] [spice-options]
#
# writes base.vlt (native) and base.cir (SPICE, for ngspice -b): n sections of 1 kOhm in series
# with 1 pF to ground at every inner node, gmin 1e-12, and by kind
#   tran   a 1 V pulse (1 ns edges, 50 ns wide, 100 ns period), 200 ns with a 1 ns maximum step,
#          V(n1), V(n<n/2>) and V(n<n>) written; native-tran-options are appended to the .TRAN
#          line (e.g. " accuracy=1"), spice-options to the .options line (tolerances)
#   ac     a unit AC source, 1 Hz to 10 kHz at 25 points a decade, V(n<n>) written
#   parse  the tran deck without its analysis line (nothing but the front end runs)
rc_ladder()
{
    awk -v n="$1" -v kind="$2" -v vlt="$3.vlt" -v cir="$3.cir" -v acc="${4:-}" \
        -v opts="${5:-reltol=1e-3 vntol=1e-6 abstol=1e-11}" 'BEGIN {
        mid = int(n / 2)
        print "RC ladder of " n " sections" > vlt
        print "* RC ladder of " n " sections" > cir
        if (kind == "ac") {
            print "V1 n0 0 DC 0 AC 1" > vlt
            print "v1 n0 0 dc 0 ac 1" > cir
        } else {
            print "V1 n0 0 PULSE(0 1 0 1n 1n 50n 100n)" > vlt
            print "v1 n0 0 pulse(0 1 0 1n 1n 50n 100n)" > cir
        }
        for (i = 0; i < n; ++i) {
            printf "R%d n%d n%d 1k\nC%d n%d 0 1p\n", i, i, i + 1, i, i + 1 > vlt
            printf "r%d n%d n%d 1k\nc%d n%d 0 1p\n", i, i, i + 1, i, i + 1 > cir
        }
        print ".options gmin=1e-12" > vlt
        if (kind == "ac") {
            print ".AC DEC 25 1 10k" > vlt
            printf ".PUNCH AC V(n%d)\n.END\n", n > vlt
            print ".options acct gmin=1e-12" > cir
            printf ".ac dec 25 1 10k\n.print ac vm(n%d)\n.end\n", n > cir
        } else {
            if (kind == "tran")
                print ".TRAN 1n 200n tmax=1n" acc > vlt
            printf ".PUNCH TRAN V(n1) V(n%d) V(n%d)\n.END\n", mid, n > vlt
            print ".options acct gmin=1e-12 " opts > cir
            printf ".save v(n1) v(n%d) v(n%d)\n", mid, n > cir
            print ".tran 1n 200n 0 1n\n.end" > cir
        }
    }'
}
