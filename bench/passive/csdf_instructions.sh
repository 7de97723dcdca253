#!/bin/sh
# The CSDF writer's instructions a point, counted by callgrind (repeatable whatever the load):
# the deck of csdf_share_bench.sh (100 signals, a 100-section RC ladder under a sine, maximum
# step 1 ns) cut to 10^4 points, run once writing CSDF and once writing nothing, each thread
# counted apart. Printed a point: the analysis thread with CSDF and without (the difference is
# what the writer costs the transient), the writer thread's own, and the analysis thread's parts
# that only a writer makes: the point events' dispatch and handlers, the node values' store and
# the point's hand-over (the signals' values gathered and queued). Below the aim of 10 % the
# analysis thread's difference must stay well under a tenth of its count without CSDF; the
# writer thread runs beside it on another core.
# Usage: bench/passive/csdf_instructions.sh [points]   (10000 by default)
# OSPREY (the program) may be set; needs valgrind and callgrind_annotate.
set -u
. "$(dirname "$0")/../support/program_bench.sh"
bench_init
points=${1:-10000}
awk -v f="$BENCH_DIR/csdf.vlt" -v stop="$points" 'BEGIN {
    print "100 signals" > f
    print "V1 n0 0 SIN(0 1 100k)" > f
    punch = ".PUNCH TRAN"
    for (i = 0; i < 100; ++i) {
        printf "R%d n%d n%d 10\nC%d n%d 0 10p\n", i, i, i + 1, i, i + 1 > f
        punch = punch sprintf(" V(n%d)", i + 1)
    }
    printf ".options gmin=1e-12\n.TRAN 1n %gn tmax=1n\n%s\n.END\n", stop, punch > f
}'
for mode in csdf none; do
    (cd "$BENCH_DIR" && valgrind --tool=callgrind --separate-threads=yes \
        --callgrind-out-file="$BENCH_DIR/$mode.out" "$OSPREY" --plugin voltaic csdf.vlt -o "$mode" \
        > "$BENCH_DIR/$mode.log" 2>&1) || { tail -20 "$BENCH_DIR/$mode.log" >&2; exit 1; }
done
# The instructions of a thread's file ("summary:" line).
summary() { awk '/^summary:/ { print $2; exit }' "$1"; }
# The largest inclusive count of a function matching $1 in the analysis thread's file $2 (its
# own count where the inclusive listing leaves it out, as it may a function whose loops are all
# inlined code of other files).
pick()
{
    for mode in yes no; do
        n=$(callgrind_annotate --inclusive=$mode "$2" 2>/dev/null | grep -E "$1" |
            awk '{ gsub(",", "", $1); if ($1 + 0 > m) m = $1 + 0 } END { print m + 0 }')
        [ "$n" -gt 0 ] && break
    done
    echo "$n"
}
with=$(summary "$BENCH_DIR/csdf.out-01")
without=$(summary "$BENCH_DIR/none.out-01")
writer=0
for f in "$BENCH_DIR"/csdf.out-0*; do
    [ "$f" = "$BENCH_DIR/csdf.out-01" ] && continue
    n=$(summary "$f")
    [ "${n:-0}" -gt "$writer" ] && writer=$n
done
echo "CSDF, 100 signals over $points points (load $(bench_load)), instructions a point:"
awk -v a="$with" -v b="$without" -v w="$writer" -v p="$points" 'BEGIN {
    printf "  analysis thread  %9.0f with CSDF, %9.0f without: %7.0f (%.1f %%)\n", a / p, b / p, (a - b) / p, 100 * (a - b) / b
    printf "  writer thread    %9.0f (%.1f %% of the analysis thread without CSDF)\n", w / p, 100 * w / b
}'
for row in "point begin:controller::start_sweep_point\(" \
    "point end:controller::stop_sweep_point\(" \
    "node store:writer_frame::node_results\(" \
    "hand-over:csdf_writer::sweep_point_end\("; do
    label=${row%%:*}
    count=$(pick "${row#*:}" "$BENCH_DIR/csdf.out-01")
    awk -v l="$label" -v c="$count" -v p="$points" 'BEGIN { printf "  %-14s %7.0f\n", l, c / p }'
done
