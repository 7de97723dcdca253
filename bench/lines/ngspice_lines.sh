#!/bin/sh
# The circuit of lines_bench in ngspice: one source ramped to 1 V over 1 ns, 100 lossless lines
# (z0 50, td 10 ns) each behind 50 Ohm into 50 Ohm, 30 ns with a maximum step of 10 ps
# (3000 points, the bench's circuit row). Prints ngspice's own timing report.
# Usage: bench/lines/ngspice_lines.sh [workdir]
set -eu
dir=${1:-$(mktemp -d)}
mkdir -p "$dir"
awk 'BEGIN {
    print "* 100 lossless lines"
    print "vs s 0 pwl(0 0 1n 1)"
    for (k = 0; k < 100; k++) {
        printf "rs%d s a%d 50\n", k, k
        printf "t%d a%d 0 b%d 0 z0=50 td=10n\n", k, k, k
        printf "rl%d b%d 0 50\n", k, k
    }
    print ".tran 10p 30n 0 10p"
    print ".print tran v(b0)"
    print ".options acct"
    print ".end"
}' > "$dir/lines.cir"
start=$(date +%s.%N)
ngspice -b "$dir/lines.cir" > "$dir/lines.log" 2>&1
end=$(date +%s.%N)
grep -i -E "tran.*time|total.*time|points" "$dir/lines.log" || true
echo "wall seconds: $(echo "$end - $start" | bc)"
echo "far end at 30 ns: $(grep -E '^[0-9]+' "$dir/lines.log" | tail -1)"
