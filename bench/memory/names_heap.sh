#!/bin/sh
# The heap the flattened circuit's name maps and id forests hold at the run's peak: the RC
# ladders of bench/support/rc_ladder.sh (transient and AC, -o none) under valgrind's massif,
# the peak snapshot's bytes by allocation site:
#   name entries     the maps' texts (chunks of entries, and the heap blocks of long names)
#   name slots       the maps' slot tables
#   forest vertices  the pin forest's and the instance hierarchy's vertex arrays
#   forest index     their indexes from ids to vertices
#   forest lists     the child and parent lists of the vertices that have them
# One line per run, with the whole heap at the peak and the load average at the start.
# Massif's figures repeat from run to run (the heap, not the resident set); it is slow: the
# 100k ladders take a minute or two each.
#
# OSPREY (default build/bin/osprey of this tree) and OSPREY_BASE (a second program) are run in
# turn; SIZES chooses the ladders (default "10000 100000").
# Usage: bench/memory/names_heap.sh [tran|ac ...] (both by default)
set -u
. "$(dirname "$0")/../support/program_bench.sh"
. "$(dirname "$0")/../support/rc_ladder.sh"
bench_init
command -v valgrind > /dev/null || { echo "needs valgrind" >&2; exit 2; }

# structures label out-file: the peak snapshot of a massif file, by structure. A site counts
# for the first of the maps' and forests' functions met going from the allocation outwards.
structures()
{
    awk -v label="$1" -v load="$3" '
    /^snapshot=/ { in_peak = 0 }
    /^mem_heap_B=/ { heap = substr($0, 12) }
    /^heap_tree=peak/ { in_peak = 1; peak_heap = heap; depth_matched = -1; top = 0; next }
    /^heap_tree=/ { in_peak = 0 }
    in_peak && /^ *n[0-9]+: / {
        match($0, /^ */); depth = RLENGTH
        # The path from the allocation to here: a generic id table under a forest is its index.
        while (top > 0 && path_depth[top] >= depth) --top
        table = (top > 0 && path_table[top]) || $0 ~ /id_table\.h/
        ++top; path_depth[top] = depth; path_table[top] = table
        if (depth_matched >= 0 && depth > depth_matched) next
        depth_matched = -1
        kind = ""
        if ($0 ~ /vertex_index::rehash/ || (table && $0 ~ /id_forest/)) kind = "forest index"
        else if ($0 ~ /names_impl::map::rehash/) kind = "name slots"
        else if ($0 ~ /names_impl::map::add_name/) kind = "name entries"
        else if ($0 ~ /id_forest::reserve|id_forest::impl::vertex_of/) kind = "forest vertices"
        else if ($0 ~ /id_forest/) kind = "forest lists"
        if (kind != "") { sum[kind] += $2; depth_matched = depth }
    }
    END {
        total = 0
        for (k in sum) total += sum[k]
        printf "%-26s heap %7.1f MB  names+forests %6.2f MB:", label, peak_heap / 1e6, total / 1e6
        n = split("name entries,name slots,forest vertices,forest index,forest lists", order, ",")
        for (i = 1; i <= n; ++i) printf "  %s %.2f", order[i], sum[order[i]] / 1e6
        printf "  load-avg %s\n", load
    }' "$2"
}

measure()
{
    label=$1
    shift
    load=$(bench_load)
    out="$BENCH_DIR/$(echo "$label" | tr ' ' '_').massif"
    (cd "$BENCH_DIR" && valgrind --tool=massif --threshold=0.1 --massif-out-file="$out" "$@" \
        > /dev/null 2>&1)
    structures "$label" "$out" "$load"
}

run_case()
{
    for n in ${SIZES:-10000 100000}; do
        rc_ladder "$n" "$1" "$BENCH_DIR/$1$n"
        measure "$1 ladder $n osprey" "$OSPREY" --plugin voltaic "$1$n.vlt" -o none --numcpus 1
        if [ -n "${OSPREY_BASE:-}" ]; then
            measure "$1 ladder $n base" "$OSPREY_BASE" --plugin voltaic "$1$n.vlt" -o none --numcpus 1
        fi
    done
}

[ $# -gt 0 ] || set -- tran ac
for c in "$@"; do
    case "$c" in
    tran | ac) run_case "$c" ;;
    *) echo "unknown case $c" >&2; exit 2 ;;
    esac
done
