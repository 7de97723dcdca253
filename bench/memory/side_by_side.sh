#!/bin/sh
# Two builds side by side in one run: the RC ladder of 5·10^4 sections (10^5 elements, the
# transient of bench/support/rc_ladder.sh with its parse, expansion, set-up, operating point and
# transient, CSDF written) and the examples (examples/*.vlt with -o csdf -o ascii). Each case
# runs A B A B ... REPEAT times (default 5); one line a case and program with the medians of the
# wall time, the program's phases (--stats) and the peak resident set (/usr/bin/time), and a
# line with B against A in percent. Peaks repeat within a few pages; times only as medians of
# interleaved runs on a quiet machine.
#
# OSPREY (default build/bin/osprey of this tree) is A; OSPREY_BASE (e.g. a build of an older
# commit in another directory) is B; OSPREY_THIRD, when set (e.g. a copy of this tree's build
# with other options), is C, run after B in each round and also reported against B. SECTIONS
# (default 50000) sets the ladder.
# Usage: OSPREY_BASE=/work/wt/before/build/bin/osprey bench/memory/side_by_side.sh [ladder] [examples]
set -u
. "$(dirname "$0")/../support/program_bench.sh"
. "$(dirname "$0")/../support/rc_ladder.sh"
bench_init
[ -x /usr/bin/time ] || { echo "needs /usr/bin/time (GNU time)" >&2; exit 2; }
[ -n "${OSPREY_BASE:-}" ] && [ -x "$OSPREY_BASE" ] || { echo "set OSPREY_BASE to the other program" >&2; exit 2; }
builds="A B"
if [ -n "${OSPREY_THIRD:-}" ]; then
    [ -x "$OSPREY_THIRD" ] || { echo "no program at OSPREY_THIRD=$OSPREY_THIRD" >&2; exit 2; }
    builds="A B C"
fi
examples=$root/examples

# run which label program netlist args...: appends one line of figures to $BENCH_DIR/<label>.<which>.
run()
{
    which=$1
    label=$2
    program=$3
    net=$4
    shift 4
    log="$BENCH_DIR/run.log"
    (cd "$BENCH_DIR" && /usr/bin/time -o "$BENCH_DIR/time" -f "%e %M" "$program" --plugin voltaic "$net" --stats "$@" > "$log" 2>&1) ||
        { echo "$label ($which) failed:" >&2; tail -5 "$log" >&2; return 1; }
    set -- $(cat "$BENCH_DIR/time")
    echo "$1 $(phase Parser "$log") $(phase Expansion "$log") $(phase Setup "$log")" \
         "$(phase 'Tran: TranOP' "$log") $(phase Analyses "$log") $2" >> "$BENCH_DIR/$label.$which"
}

# A phase's wall seconds, 0 when the run has no such phase.
phase()
{
    t=$(osprey_wall "$1" "$2")
    echo "${t:-0}"
}

# Medians of each column of a file of figures.
medians()
{
    awk '{ for (i = 1; i <= NF; ++i) v[i, NR] = $i; n = NF }
        END {
            for (i = 1; i <= n; ++i) {
                for (a = 1; a <= NR; ++a) s[a] = v[i, a] + 0
                for (a = 1; a <= NR; ++a) for (b = a + 1; b <= NR; ++b) if (s[b] < s[a]) { t = s[a]; s[a] = s[b]; s[b] = t }
                printf "%s ", NR % 2 ? s[(NR + 1) / 2] : (s[NR / 2] + s[NR / 2 + 1]) / 2
            }
            printf "\n"
        }' "$1"
}

report()
{
    label=$1
    b=$(medians "$BENCH_DIR/$label.B")
    for which in $builds; do
        medians "$BENCH_DIR/$label.$which" | awk -v l="$label" -v w="$which" '{ printf "%-22s %s  wall %7.3f s  parse %6.3f  expand %6.3f  setup %6.3f  op %6.3f  analyses %7.3f  peak %8.1f MB\n", l, w, $1, $2, $3, $4, $5, $6, $7 / 1024 }'
    done
    for which in $builds; do
        [ "$which" = B ] && continue
        echo "$(medians "$BENCH_DIR/$label.$which") $b" | awk -v l="$label" -v w="$which" '{ printf "%-22s %s/B wall %+6.1f %%  peak %+6.1f %%\n", l, w, 100 * ($1 / $8 - 1), 100 * ($7 / $14 - 1) }'
    done
}

# case label netlist args...: REPEAT interleaved rounds of A, B (and C), then their report.
case_ab()
{
    label=$1
    shift
    k=0
    while [ "$k" -lt "${REPEAT:-5}" ]; do
        # A netlist one of the builds cannot run (a device kind it lacks) is left out.
        for which in $builds; do
            case $which in
            A) program=$OSPREY ;;
            B) program=$OSPREY_BASE ;;
            C) program=$OSPREY_THIRD ;;
            esac
            run "$which" "$label" "$program" "$@" || { echo "$label left out"; return 0; }
        done
        k=$((k + 1))
    done
    report "$label"
}

echo "A: $OSPREY"
echo "B: $OSPREY_BASE"
[ -z "${OSPREY_THIRD:-}" ] || echo "C: $OSPREY_THIRD"
echo "load average at the start: $(bench_load)"
[ $# -gt 0 ] || set -- ladder examples
for c in "$@"; do
    case "$c" in
    ladder)
        n=${SECTIONS:-50000}
        rc_ladder "$n" tran "$BENCH_DIR/tran$n"
        case_ab "tran ladder $n" "tran$n.vlt" -o csdf
        ;;
    examples)
        for e in "$examples"/*.vlt; do
            cp "$e" "$BENCH_DIR/"
            case_ab "$(basename "$e")" "$(basename "$e")" -o csdf -o ascii
        done
        ;;
    *) echo "unknown case $c" >&2; exit 2 ;;
    esac
done
echo "load average at the end: $(bench_load)"
