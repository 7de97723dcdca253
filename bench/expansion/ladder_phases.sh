#!/bin/sh
# Parse, expansion and set-up phases and peak memory of whole runs on RC ladders (1 kOhm, 1 pF a
# section, two devices a section), as a table per size, beside ngspice -b (Debian's, as a
# separate program) on the same circuits:
#   op     the operating point of the ladder (the default)
#   tran   the transient of bench/tran (200 ns, tmax 1 ns)
#   ac     the AC of bench/smallsignal (25 points a decade, 1 Hz to 10 kHz)
# One row per size and program: the median of RUNS runs (interleaved with ngspice) of the wall
# time and of the program's parser, expansion and set-up phases (--stats), the peak resident
# size (/usr/bin/time, the largest of the runs) and the load when the first run started. After
# each size but the first, a row "growth" with each figure of ours divided by the one of the
# size before (the aim: at most 12x per 10x in time, 11x in memory).
# Usage: bench/expansion/ladder_phases.sh [sections ...]   (10000 100000 1000000 by default)
# OSPREY (the program), RUNS (runs per case; 3), KINDS (cases, "op" by default; e.g.
# "op tran ac") and NGSPICE=0 (leave ngspice out) may be set.
set -u
. "$(dirname "$0")/../support/program_bench.sh"
. "$(dirname "$0")/../support/rc_ladder.sh"
bench_init
runs=${RUNS:-3}
[ $# -gt 0 ] || set -- 10000 100000 1000000
sizes="$*"

# ladder kind n: <kind><n>.vlt/.cir in the scratch directory.
ladder()
{
    if [ "$1" = op ]; then
        rc_ladder "$2" parse "$BENCH_DIR/op$2"
        sed -i 's/^\.END$/.OP\n.END/' "$BENCH_DIR/op$2.vlt"
        sed -i 's/^\.tran .*/.op/' "$BENCH_DIR/op$2.cir"
    else
        rc_ladder "$2" "$1" "$BENCH_DIR/$1$2"
    fi
}

# measure file command...: appends "wall parse expand setup peak-KB" of one run to file.
measure()
{
    out=$1
    shift
    log="$BENCH_DIR/run.log"
    (cd "$BENCH_DIR" && /usr/bin/time -f "%e %M" -o "$BENCH_DIR/time.txt" "$@" > "$log" 2>&1)
    set -- $(cat "$BENCH_DIR/time.txt")
    phases=""
    for phase in Parser Expansion Setup; do
        t=$(osprey_wall "$phase" "$log")
        phases="$phases ${t:-0}" # ngspice has none
    done
    echo "$1$phases $2" >> "$out"
}

# summary file: the medians of the four times and the largest peak (MB).
summary()
{
    awk '{ for (k = 1; k <= 4; ++k) v[k, NR] = ($k == "" ? 0 : $k); if ($5 > peak) peak = $5 }
        END {
            for (k = 1; k <= 4; ++k) {
                n = 0
                for (r = 1; r <= NR; ++r) s[++n] = v[k, r]
                for (i = 1; i <= n; ++i) for (j = i + 1; j <= n; ++j) if (s[j] < s[i]) { t = s[i]; s[i] = s[j]; s[j] = t }
                m[k] = (n % 2) ? s[(n + 1) / 2] : (s[n / 2] + s[n / 2 + 1]) / 2
            }
            printf "%.3f %.3f %.3f %.3f %.1f\n", m[1], m[2], m[3], m[4], peak / 1024
        }' "$1"
}

for kind in ${KINDS:-op}; do
    echo "RC ladder, $kind: medians of $runs runs (seconds), peak resident MB"
    printf "%-10s %-8s %9s %8s %8s %8s %8s %9s  %s\n" sections program devices wall parse expand setup peak load-avg
    previous=""
    for n in $sizes; do
        ladder "$kind" "$n"
        : > "$BENCH_DIR/ours"
        : > "$BENCH_DIR/theirs"
        load=$(bench_load)
        k=0
        while [ "$k" -lt "$runs" ]; do
            measure "$BENCH_DIR/ours" "$OSPREY" --plugin voltaic "$kind$n.vlt" -o none --stats
            if [ "${NGSPICE:-1}" != 0 ]; then
                measure "$BENCH_DIR/theirs" ngspice -b "$kind$n.cir"
            fi
            k=$((k + 1))
        done
        ours=$(summary "$BENCH_DIR/ours")
        set -- $ours
        printf "%-10s %-8s %9d %8.3f %8.3f %8.3f %8.3f %9.1f  %s\n" "$n" osprey $((2 * n)) "$1" "$2" "$3" "$4" "$5" "$load"
        if [ "${NGSPICE:-1}" != 0 ]; then
            set -- $(summary "$BENCH_DIR/theirs")
            printf "%-10s %-8s %9d %8.3f %8s %8s %8s %9.1f\n" "$n" ngspice $((2 * n)) "$1" - - - "$5"
        fi
        if [ -n "$previous" ]; then
            echo "$previous $ours" | awk '{
                printf "%-10s %-8s %9s", "growth", "osprey", ""
                for (k = 1; k <= 5; ++k) printf " %8s", ($k > 0 ? sprintf("%.1fx", $(k + 5) / $k) : "-")
                printf "\n"
            }'
        fi
        previous=$ours
    done
done
