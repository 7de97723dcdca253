#!/bin/sh
# The time-step server's and its clients' share of a transient point, on case (d) of
# tran_bench.sh (a 10-node RC ladder under a sine, 1e5 points, -o none), from callgrind's
# instruction counts of the whole program (repeatable whatever the machine's load):
#   point      the inclusive count of the sweep loop (analysis_sweep::run) over the points
#   server     the inclusive counts of the server's requests the run loop makes (the forward,
#              first, optimal and backup steps, the backup questions, the acceptance, the
#              advance, the output, noise, last-step and end questions, save and restore):
#              every client's answer and the device queries two of them make are inside
#   devices    the devices' own answers to those queries (check_step, get_boundstep,
#              evaluate_dvdt of the device classes), which the share is also given without
#   queries    the whole of the solver circuit's step queries (the group walks with the
#              device answers in them), which the share is given without as well
# Aim: the server and its clients, device work aside, under 10 % of a point.
# Usage: [OSPREY=program] bench/tran/step_share.sh [points]   (1e5 by default)
set -u
. "$(dirname "$0")/../support/program_bench.sh"
bench_init
command -v valgrind > /dev/null || { echo "valgrind is needed" >&2; exit 2; }

points=${1:-100000}
awk -v vlt="$BENCH_DIR/small.vlt" -v stop="$points" 'BEGIN {
    print "10-node RC ladder" > vlt
    print "V1 n0 0 SIN(0 1 100k)" > vlt
    for (i = 0; i < 9; ++i) printf "R%d n%d n%d 1k\nC%d n%d 0 100p\n", i, i, i + 1, i, i + 1 > vlt
    printf ".options gmin=1e-12\n.TRAN 1n %gn tmax=1n\n.PUNCH TRAN V(n9)\n.END\n", stop > vlt
}'
(cd "$BENCH_DIR" && valgrind --tool=callgrind --callgrind-out-file=step.callgrind \
    "$OSPREY" --plugin voltaic small.vlt -o none > small.log 2>&1) || { tail -20 "$BENCH_DIR/small.log" >&2; exit 1; }
# A function whose code was inlined into it is listed once per source file; its largest count
# (the entry of its own file) is the inclusive one, the others are parts of it.
callgrind_annotate --inclusive=yes --auto=no --threshold=100 "$BENCH_DIR/step.callgrind" 2> /dev/null | awk -v n="$points" '
    /^ *[0-9,]+ \(/ {
        count = $1; gsub(",", "", count)
        name = $0; sub(/^[^:]*:/, "", name); sub(/ \[[^]]*\]$/, "", name)
        if (count + 0 > best[name] + 0) best[name] = count
    }
    END {
        for (f in best) {
            if (f ~ /analysis_sweep::run\(\)/) point += best[f]
            if (f ~ /timestep_server::(get_first_step|get_forward_step|get_optimal_max_step|get_backup_step|get_backup|get_cosim_backup|accept_timepoint|advance_to|allowed_to_output|allowed_to_trnoise|is_last_step|at_end|save|restore)\(/) server += best[f]
            if (f ~ /(plugin::device::[a-z_0-9]+|voltaic::devices::device)::(check_step|get_boundstep|evaluate_dvdt)\(/) devices += best[f]
            if (f ~ /solver::circuit::(check_src_step|get_boundstep|evaluate_dvdt)\(/) queries += best[f]
        }
        if (point == 0) { print "no sweep loop in the profile"; exit 1 }
        printf "points %d  instructions per point %.0f  server and clients %.0f (%.2f %%)", n, point / n, server / n, 100 * server / point
        printf "  device answers %.0f  without them %.2f %%", devices / n, 100 * (server - devices) / point
        printf "  circuit queries %.0f  without them %.2f %%\n", queries / n, 100 * (server - queries) / point
    }'
