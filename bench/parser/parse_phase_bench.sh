#!/bin/sh
# The parse phase of whole program runs on the pulse-driven RC ladders of bench/tran (1k, 10k and
# 100k sections, two element lines a section), for one program or two side by side:
#   wall   the "Parser" phase of --stats, the median of RUNS runs, taken in turns (A B A B ...)
#          when two programs are given, with the load average before each turn
#   instr  instructions of the parse phase alone (valgrind callgrind, collecting only inside
#          the parse of the netlists; the deck has no analysis, so nothing else runs), per
#          netlist line: repeatable whatever the load
# Usage: bench/parser/parse_phase_bench.sh [-r RUNS] [-n "1000 10000 100000"] [-i] A [B]
#   A, B   programs (build/bin/osprey of two trees); -i adds the instruction counts
set -u
runs=5
sizes="1000 10000 100000"
instr=0
while getopts r:n:i opt; do
    case $opt in
    r) runs=$OPTARG ;;
    n) sizes=$OPTARG ;;
    i) instr=1 ;;
    *) exit 2 ;;
    esac
done
shift $((OPTIND - 1))
[ $# -ge 1 ] || { echo "usage: $0 [-r runs] [-n sizes] [-i] program [program]" >&2; exit 2; }
for p in "$@"; do [ -x "$p" ] || { echo "no program at $p" >&2; exit 2; }; done

dir=$(mktemp -d "${TMPDIR:-/tmp}/osprey_parse_bench.XXXXXX")
trap 'rm -rf "$dir"' EXIT INT TERM

. "$(dirname "$0")/../support/rc_ladder.sh"

# Seconds of the "Parser" phase in a --stats log.
parse_wall()
{
    grep "^Parser  cpu(" "$1" | tail -1 | sed 's/.*wall(\([0-9]*\):\([0-9]*\):\([0-9.]*\)).*/\1 \2 \3/' |
        awk '{ printf "%.4f", $1 * 3600 + $2 * 60 + $3 }'
}

median() { sort -n | awk '{ v[NR] = $1 } END { if (NR == 0) print "-"; else if (NR % 2) print v[(NR + 1) / 2]; else printf "%.4f\n", (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

for n in $sizes; do
    rc_ladder "$n" tran "$dir/ladder$n"
    rc_ladder "$n" parse "$dir/ladder${n}_parse"
    lines=$(wc -l < "$dir/ladder$n.vlt")
    k=0
    for p in "$@"; do k=$((k + 1)); : > "$dir/wall$k"; done
    loads=""
    r=0
    while [ "$r" -lt "$runs" ]; do
        r=$((r + 1))
        loads="$loads $(cut -d' ' -f1 /proc/loadavg)"
        k=0
        for p in "$@"; do
            k=$((k + 1))
            (cd "$dir" && "$p" --plugin voltaic "ladder$n.vlt" --stats -o none > "run$k.log" 2>&1)
            parse_wall "$dir/run$k.log" >> "$dir/wall$k"
            echo >> "$dir/wall$k"
        done
    done
    k=0
    for p in "$@"; do
        k=$((k + 1))
        line="ladder $n ($lines lines)  program $k  parse wall median $(grep . "$dir/wall$k" | median) s of $runs"
        if [ "$instr" = 1 ]; then
            (cd "$dir" && valgrind --tool=callgrind --callgrind-out-file="$dir/cg$k" \
                --toggle-collect='*simulation::parse_netlists*' \
                "$p" --plugin voltaic "ladder${n}_parse.vlt" -o none > "$dir/cg$k.log" 2>&1)
            total=$(callgrind_annotate "$dir/cg$k" 2>/dev/null | awk '/PROGRAM TOTALS/ { gsub(",", "", $1); print $1 }')
            line="$line  instructions $total ($(awk -v t="$total" -v l="$lines" 'BEGIN { printf "%.0f", t / l }') a line)"
        fi
        echo "$line"
    done
    echo "  load averages before each turn:$loads"
done
