#!/bin/sh
# Sources at scale through the program, beside ngspice -b (Debian's, as a separate program) on
# the same circuits with the same tolerances (reltol 1e-3, vabstol 1e-6, iabstol 1e-11), gmin
# (1e-12) and maximum step:
#   a  10^4 PWL sources, each driving its own RC (1 kOhm, 100 nF), 1 ms with steps of at most
#      10 us, on 1, 2, 4 and 8 threads ("eval" is the devices' pass: sources, R and C)
#   b  10^3 nonlinear VCCS multipliers in a 32 x 32 resistive mesh (each node draws
#      1e-4 · V(left neighbour) · V(source)), "device_bypass" 0 and 1; ngspice uses B sources
#   c  a buck converter (12 V, 100 kHz, 100 uH, 10 uF, 10 Ohm, a freewheeling diode): the
#      native dialect has no switch element, so the switch is a nonlinear VCCS of conductance
#      1e-6 + V(ctl) S driven by a 0/1 V pulse (an ngspice B source of the same law). Besides
#      the runs, the output ripple (peak to peak of V(out) over the last period, 990 us to
#      1 ms, from the points each program wrote) of both against a tight ngspice reference
#      (reltol 1e-7, vntol 1e-10, abstol 1e-14, steps of at most 2 ns; about 3 s), and each
#      program's cost per solved point and per Newton iteration
# Usage: bench/sources/sources_program_bench.sh [a|b|c ...]   (all by default)
set -u
. "$(dirname "$0")/../support/program_bench.sh"
bench_init

spice_options="acct gmin=1e-12 reltol=1e-3 vntol=1e-6 abstol=1e-11"

case_a()
{
    awk -v vlt="$BENCH_DIR/pwl.vlt" -v cir="$BENCH_DIR/pwl.cir" -v opts="$spice_options" 'BEGIN {
        n = 10000
        print "10^4 PWL sources into RCs" > vlt
        print "* 10^4 PWL sources into RCs" > cir
        for (i = 0; i < n; ++i) {
            # Eight corners over 1 ms, levels and times different from source to source.
            w = "0 0"
            for (k = 1; k < 8; ++k) w = w sprintf(" %gu %g", k * 125 + (i % 37), ((i * 7 + k * 3) % 11) / 10)
            printf "V%d s%d 0 PWL(%s)\nR%d s%d o%d 1k\nC%d o%d 0 100n\n", i, i, w, i, i, i, i, i > vlt
            printf "v%d s%d 0 pwl(%s)\nr%d s%d o%d 1k\nc%d o%d 0 100n\n", i, i, w, i, i, i, i, i > cir
        }
        print ".options gmin=1e-12\n.TRAN 1u 1m tmax=10u\n.PUNCH TRAN V(o0) V(o5000) V(o9999)\n.END" > vlt
        print ".options " opts "\n.save v(o0) v(o5000) v(o9999)\n.tran 1u 1m 0 10u\n.end" > cir
    }'
    for t in 1 2 4 8; do
        run_osprey "a pwl 1e4 threads $t" pwl.vlt -o csdf --numcpus "$t"
    done
    run_ngspice "a pwl 1e4" pwl.cir
}

case_b()
{
    for bypass in 0 1; do
        awk -v vlt="$BENCH_DIR/mult$bypass.vlt" -v cir="$BENCH_DIR/mult.cir" -v opts="$spice_options" -v bp="$bypass" 'BEGIN {
            k = 32
            print "VCCS multipliers in a mesh" > vlt
            print "* VCCS multipliers in a mesh" > cir
            print "V1 s 0 SIN(0 1 10k)\nRS s m0_0 100" > vlt
            print "v1 s 0 sin(0 1 10k)\nrs s m0_0 100" > cir
            for (i = 0; i < k; ++i) for (j = 0; j < k; ++j) {
                line = sprintf("RG%d_%d m%d_%d 0 1k\nC%d_%d m%d_%d 0 10p\n", i, j, i, j, i, j, i, j)
                if (i + 1 < k) line = line sprintf("RV%d_%d m%d_%d m%d_%d 100\n", i, j, i, j, i + 1, j)
                if (j + 1 < k) line = line sprintf("RH%d_%d m%d_%d m%d_%d 100\n", i, j, i, j, i, j + 1)
                printf "%s", line > vlt
                printf "%s", tolower(line) > cir
                left = j > 0 ? sprintf("m%d_%d", i, j - 1) : "s"
                printf "G%d_%d m%d_%d 0 value={1e-4*v(%s)*v(s)}\n", i, j, i, j, left > vlt
                printf "b%d_%d m%d_%d 0 i=1e-4*v(%s)*v(s)\n", i, j, i, j, left > cir
            }
            print ".options gmin=1e-12\n.TRAN 100n 200u tmax=100n device_bypass=" bp "\n.PUNCH TRAN V(m31_31)\n.END" > vlt
            print ".options " opts "\n.save v(m31_31)\n.tran 100n 200u 0 100n\n.end" > cir
        }'
        run_osprey "b multipliers bypass $bypass" "mult$bypass.vlt" -o csdf
    done
    run_ngspice "b multipliers" mult.cir
}

case_c()
{
    cat > "$BENCH_DIR/buck.vlt" <<'NET'
Buck converter, switch as a controlled conductance
VIN in 0 12
VCTL ctl 0 PULSE(0 1 0 10n 10n 4.99u 10u)
GSW in sw value={v(in,sw)*(1e-6+v(ctl))}
D1 0 sw dmod
L1 sw out 100u
C1 out 0 10u
RL out 0 10
.MODEL dmod D (is=1e-14 tnom=27)
.options gmin=1e-12
.TRAN 10n 1m tmax=100n
.PUNCH TRAN V(out) V(sw)
.END
NET
    cat > "$BENCH_DIR/buck.cir" <<NET
* Buck converter, switch as a controlled conductance
vin in 0 12
vctl ctl 0 pulse(0 1 0 10n 10n 4.99u 10u)
bsw in sw i=v(in,sw)*(1e-6+v(ctl))
d1 0 sw dmod
l1 sw out 100u
c1 out 0 10u
rl out 0 10
.model dmod d (is=1e-14)
.options $spice_options
.save v(out) v(sw)
.tran 10n 1m 0 100n
.end
NET
    run_osprey "c buck" buck.vlt -o csdf | tee "$BENCH_DIR/buck.osprey.line"
    run_ngspice "c buck" buck.cir | tee "$BENCH_DIR/buck.ngspice.line"
    # The waveforms for the ripple: ngspice's timed run writes a binary file, so the same deck
    # runs again untimed with a text one; the reference is the same circuit much tighter.
    sed 's/^\.options /.options filetype=ascii /' "$BENCH_DIR/buck.cir" > "$BENCH_DIR/buck_text.cir"
    sed -e 's/^\.options .*/.options filetype=ascii gmin=1e-12 reltol=1e-7 vntol=1e-10 abstol=1e-14/' \
        -e 's/^\.tran .*/.tran 1n 1m 0 2n/' "$BENCH_DIR/buck.cir" > "$BENCH_DIR/buck_ref.cir"
    (cd "$BENCH_DIR" && ngspice -b -r buck_text.raw buck_text.cir > buck_text.log 2>&1 &&
        ngspice -b -r buck_ref.raw buck_ref.cir > buck_ref.log 2>&1) ||
        { echo "c buck: the ngspice waveform runs failed" >&2; return; }
    ours=$(csdf_ripple "$BENCH_DIR/buck.vlt.csd")
    theirs=$(raw_ripple "$BENCH_DIR/buck_text.raw")
    ref=$(raw_ripple "$BENCH_DIR/buck_ref.raw")
    awk -v ours="$ours" -v theirs="$theirs" -v ref="$ref" 'BEGIN {
        split(ours, o, " "); split(theirs, n, " "); split(ref, r, " ")
        printf "  ripple of V(out), 990 us to 1 ms: reference %.7e V; osprey %.7e V (error %.2e V, %.0f ppm);", r[1], o[1], o[1] - r[1], 1e6 * (o[1] - r[1]) / r[1]
        printf " ngspice %.7e V (error %.2e V, %.0f ppm)\n", n[1], n[1] - r[1], 1e6 * (n[1] - r[1]) / r[1]
        printf "  points written in that period: osprey %d (%d within 200 ns after the two edges), ngspice %d (%d)\n", o[2], o[3], n[2], n[3]
    }'
    # Exact counts from the logs (the lines above round the iterations per point).
    olog="$BENCH_DIR/c buck.osprey.log"
    nlog="$BENCH_DIR/c buck.ngspice.log"
    cost_line osprey "$(osprey_wall Analyses "$olog")" \
        "$(grep -m1 "# of accepted time points" "$olog" | awk '{ print $NF }')" \
        "$(grep -m1 "# of rejected time points" "$olog" | awk '{ print $NF }')" \
        "$(grep -m1 "# of newton iterations" "$olog" | awk '{ print $NF }')"
    cost_line ngspice "$(grep -m1 "^Transient analysis time = " "$nlog" | awk '{ print $NF }')" \
        "$(grep -m1 "^Accepted timepoints = " "$nlog" | awk '{ print $NF }')" \
        "$(grep -m1 "^Rejected timepoints = " "$nlog" | awk '{ print $NF }')" \
        "$(grep -m1 "^Transient iterations = " "$nlog" | awk '{ print $NF }')"
}

# cost_line program analysis-seconds accepted rejected iterations
cost_line()
{
    awk -v prog="$1" -v a="$2" -v p="$3" -v r="$4" -v i="$5" 'BEGIN {
        printf "  %s: %d points + %d rejected, %d Newton iterations (%.2f per solve), analysis %.3f s:", prog, p, r, i, i / (p + r), a
        printf " %.2f us per solve, %.2f us per iteration\n", 1e6 * a / (p + r), 1e6 * a / i
    }'
}

# Peak-to-peak of the first signal (V(out)) over the last period of the buck run, from the
# points of a CSDF file ("#C time count" then "value:index" fields), then the number of points
# in that period and how many of them lie within 200 ns after a switching edge.
csdf_ripple()
{
    awk 'BEGIN { lo = 1e300; hi = -1e300 }
        $1 == "#C" { t = $2; want = 1; next }
        want && t >= 990e-6 && t <= 1e-3 {
            split($1, f, ":"); v = f[1] + 0
            if (v < lo) lo = v
            if (v > hi) hi = v
            ++n
            if (t - 5e-6 * int(t / 5e-6) < 0.2e-6) ++edge
        }
        { want = 0 }
        END { printf "%.10g %d %d", hi - lo, n, edge }' "$1"
}

# The same from an ngspice text raw file with the variables time, v(out), v(sw): each point
# is "index<tab><tab>time" followed by one line per further variable.
raw_ripple()
{
    awk 'BEGIN { lo = 1e300; hi = -1e300 }
        /^Values:/ { body = 1; next }
        !body { next }
        NF == 2 { t = $2 + 0; k = 0; next }
        NF == 1 {
            ++k
            if (k == 1 && t >= 990e-6 && t <= 1e-3) {
                v = $1 + 0
                if (v < lo) lo = v
                if (v > hi) hi = v
                ++n
                if (t - 5e-6 * int(t / 5e-6) < 0.2e-6) ++edge
            }
        }
        END { printf "%.10g %d %d", hi - lo, n, edge }' "$1"
}

[ $# -gt 0 ] || set -- a b c
for c in "$@"; do "case_$c"; done
