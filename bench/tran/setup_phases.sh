#!/bin/sh
# The set-up phases one by one on RC meshes and ladders of growing size, with each phase's
# growth against the size before it (the aim: at most 12x per 10x). The program runs with
# --verbose --stats; every "...done" line of its set-up is stamped with the time it appeared,
# so each phase's time is the gap before it (preprocess, topology check, stamping the devices,
# stamping the matrices, the first ordering and factor). The meshes are k x k nodes (a 1 V
# pulse through 1 kOhm into one corner, 1 kOhm between neighbours, 1 pF to ground at each node,
# an operating point), the ladders n sections of 1 kOhm and 1 pF.
#   mesh   k = 100, 316, 1000 (10^4, 10^5, 10^6 nodes)
#   ladder n = 10^4, 10^5, 10^6 sections
# Usage: bench/tran/setup_phases.sh [mesh|ladder ...]   (both by default)
# ORDER_LIMIT (default 10^5 nodes): above it the run is ended when the first ordering starts
# (the phases before it are printed, the ordering shows "-"): a mesh of 10^6 nodes takes the
# Markowitz search minutes. OSPREY names the program (see ../support/program_bench.sh).
#
# Measured on 2026-12-30 (15-core machine shared with other work, load 9 to 14), seconds:
#   mesh 10^4   preprocess 0.000  topology 0.016  stamp_devices 0.002  stamp_matrices 0.015  ordering 0.158
#   mesh 10^5   preprocess 0.023  topology 0.477  stamp_devices 0.029  stamp_matrices 0.189  ordering 10.14
#   mesh 10^6   preprocess 0.208  topology 5.641  stamp_devices 0.343  stamp_matrices 2.010  (ended)
#   ladder 10^4 preprocess 0.000  topology 0.010  stamp_devices 0.002  stamp_matrices 0.008  ordering 0.004
#   ladder 10^5 preprocess 0.014  topology 0.176  stamp_devices 0.021  stamp_matrices 0.114  ordering 0.048
#   ladder 10^6 preprocess 0.132  topology 2.903  stamp_devices 0.222  stamp_matrices 1.509  (ended)
# Growth per 10x: the topology check 12x to 29x (hash look-ups by id and name-ordered walks of
# the granite graph, bound by memory latency), the matrix stamping 11x to 14x (its loops are
# linear, see the set-up work test; the rest is first touch of new pages), the ordering of the
# mesh 64x (the Markowitz search).
set -u
. "$(dirname "$0")/../support/program_bench.sh"
. "$(dirname "$0")/../support/rc_ladder.sh"
bench_init
limit=${ORDER_LIMIT:-100000}

# mesh k base: base.vlt, the k x k mesh with an operating point.
mesh()
{
    rc_mesh "$1" "$2.vlt" ".options gmin=1e-12\\n.OP\\n.END\\n"
}

# phases label net nodes previous-line: one line of phase times (s) and, after the first size,
# the growth of each against the line before.
phases()
{
    log="$BENCH_DIR/$1.log"
    stamps="$BENCH_DIR/$1.stamps"
    (cd "$BENCH_DIR" && exec stdbuf -oL "$OSPREY" --plugin voltaic "$2" --verbose --stats -o none > "$log" 2>&1) &
    pid=$!
    # Stamps each line as it appears; ends the run (this script's own child) at the ordering
    # when the circuit is above the limit.
    perl -e 'use Time::HiRes qw(time sleep); my ($f, $pid, $stop) = @ARGV; my $t0 = time;
        open(my $h, "<", $f) or die; for (;;) { while (my $l = <$h>) { chomp $l;
        printf "%.4f %s\n", time - $t0, $l; if ($stop && $l =~ /^Initialize matrix\.\.\.$/) { kill 9, $pid; exit 0; } }
        last unless kill 0, $pid; sleep 0.002; seek($h, 0, 1); }' "$log" "$pid" "$([ "$3" -gt "$limit" ] && echo 1 || echo 0)" > "$stamps"
    wait "$pid" 2> /dev/null
    awk -v l="$1" -v prev="$4" '
        function gap(done, start) { return (done in at && start in at) ? at[done] - at[start] : -1 }
        { t = $1; $1 = ""; sub(/^ /, ""); if (!($0 in at)) at[$0] = t }
        END {
            n = split("preprocess topology stamp_devices stamp_matrices ordering", name, " ")
            v[1] = gap("Preprocess devices...done", "Preprocess devices...")
            v[2] = gap("Topology check...done", "Topology check...")
            v[3] = gap("Stamp devices...done", "Stamp devices...")
            v[4] = gap("Stamp matrices...done", "Stamp matrices...")
            v[5] = gap("Initialize matrix...done", "Initialize matrix...")
            split(prev, p, " ")
            line = sprintf("%-16s", l)
            for (k = 1; k <= n; ++k) {
                if (v[k] < 0) { line = line sprintf("  %s        -", name[k]); continue }
                line = line sprintf("  %s %8.4f", name[k], v[k])
                if (p[k] > 0 && v[k] > 0) line = line sprintf(" (%5.1fx)", v[k] / p[k])
            }
            print line
            out = ""; for (k = 1; k <= n; ++k) out = out " " v[k]
            print out > "/dev/stderr"
        }' "$stamps" 2> "$BENCH_DIR/last"
    cat "$BENCH_DIR/last" > "$BENCH_DIR/prev"
}

[ $# -gt 0 ] || set -- mesh ladder
for c in "$@"; do
    : > "$BENCH_DIR/prev"
    case "$c" in
    mesh)
        for k in 100 316 1000; do
            mesh "$k" "$BENCH_DIR/mesh$k"
            phases "mesh $((k * k))" "mesh$k.vlt" $((k * k)) "$(cat "$BENCH_DIR/prev")"
        done
        ;;
    ladder)
        for n in 10000 100000 1000000; do
            rc_ladder "$n" tran "$BENCH_DIR/ladder$n"
            phases "ladder $n" "ladder$n.vlt" "$n" "$(cat "$BENCH_DIR/prev")"
        done
        ;;
    *) echo "unknown case $c" >&2; exit 2 ;;
    esac
done
