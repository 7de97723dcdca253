#!/bin/sh
# The heap trims (the memory checkpoints, osprey::os::memory_checkpoint, and any other
# malloc_trim) of a whole run: what each call costs and what it buys. The
# program runs once with bench/memory/trim_probe.cpp preloaded, which lists every call with
# its site (addr2line on the caller's object), its time and the resident set before and after;
# then with every call, with each call left out alone (skip=k) and with none (off), in REPEAT
# interleaved rounds, one line a case with the medians of wall, user and system time, peak
# resident set and minor faults. A trimmed page that the heap reuses before the peak comes
# back as a fault and buys nothing; a call is worth its place when leaving it out raises the
# peak. Peaks and faults repeat within a few pages; wall and system time only as medians.
# Usage: [OSPREY=program] [REPEAT=3] bench/memory/trim_bench.sh deck.vlt [program arguments]
# (the arguments default to -o none; the run starts in the deck's directory)
set -u
. "$(dirname "$0")/../support/program_bench.sh"
bench_init
[ $# -ge 1 ] || { echo "usage: $0 deck.vlt [program arguments]" >&2; exit 2; }
[ -x /usr/bin/time ] || { echo "needs /usr/bin/time (GNU time)" >&2; exit 2; }
deck_dir=$(cd "$(dirname "$1")" && pwd)
deck=$(basename "$1")
shift
[ $# -gt 0 ] || set -- -o none
probe="$BENCH_DIR/trim_probe.so"
${CXX:-g++} -std=c++20 -O2 -shared -fPIC -o "$probe" "$(dirname "$0")/trim_probe.cpp" -ldl ||
    { echo "the probe did not build" >&2; exit 2; }

# The calls, with their sites.
(cd "$deck_dir" && LD_PRELOAD=$probe "$OSPREY" --plugin voltaic "$deck" "$@" 2>&1 > /dev/null) |
    grep -o 'trim_probe .*' > "$BENCH_DIR/calls"
calls=$(wc -l < "$BENCH_DIR/calls")
while read -r _ k object offset rest; do
    site=$(addr2line -e "$object" -i "$(printf '0x%x' $((offset - 1)))" 2> /dev/null | tail -1 | sed 's|.*/\.\./||')
    echo "call $k ${site:-$(basename "$object") $offset} $rest"
done < "$BENCH_DIR/calls"

cases="all"
k=1
while [ "$k" -le "$calls" ]; do cases="$cases skip=$k"; k=$((k + 1)); done
cases="$cases off"
r=0
while [ "$r" -lt "${REPEAT:-3}" ]; do
    for c in $cases; do
        mode=$c
        [ "$c" = all ] && mode=""
        echo "$(bench_load)" >> "$BENCH_DIR/load"
        (cd "$deck_dir" && TRIM_PROBE=$mode TRIM_PROBE_QUIET=1 LD_PRELOAD=$probe \
            /usr/bin/time -o "$BENCH_DIR/t" -f "%e %U %S %M %R" "$OSPREY" --plugin voltaic "$deck" "$@" > /dev/null 2>&1) ||
            { echo "the run ($c) failed" >&2; exit 1; }
        cat "$BENCH_DIR/t" >> "$BENCH_DIR/$c"
    done
    r=$((r + 1))
done
for c in $cases; do
    awk -v c="$c" -v l="$(sort -n "$BENCH_DIR/load" | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }')" '
        { for (i = 1; i <= 5; ++i) v[i, NR] = $i }
        END {
            for (i = 1; i <= 5; ++i) {
                for (a = 1; a <= NR; ++a) s[a] = v[i, a]
                for (a = 1; a <= NR; ++a) for (b = a + 1; b <= NR; ++b) if (s[b] + 0 < s[a] + 0) { t = s[a]; s[a] = s[b]; s[b] = t }
                m[i] = NR % 2 ? s[(NR + 1) / 2] : (s[NR / 2] + s[NR / 2 + 1]) / 2
            }
            printf "%-8s wall %6.3f s  user %6.3f s  sys %6.3f s  peak %8d KB  minor faults %7d  (%d runs, load %s)\n",
                c, m[1], m[2], m[3], m[4], m[5], NR, l
        }' "$BENCH_DIR/$c"
done
