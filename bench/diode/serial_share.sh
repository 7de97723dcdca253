#!/bin/sh
# The serial part of the rectifier bank's transient analysis, by profile rather than by wall
# time (which a shared machine makes useless for thread scaling): the bank of
# rectifier_bench.sh runs on T threads under perf (software clock, call graphs from DWARF);
# every sample of the main thread inside the analysis counts as serial unless one of its
# frames is a TBB task body. Prints the serial and parallel sample counts of the main thread,
# the workers' samples, and the serial samples grouped by the analysis step that holds them.
#   N        stages (default 100000)
#   T        threads (default 8)
# STOP (default 1m) is the transient's length, FREQ (default 300) perf's sampling rate.
# Usage: bench/diode/serial_share.sh [N [T]]
set -u
. "$(dirname "$0")/../support/program_bench.sh"
bench_init
command -v perf > /dev/null || { echo "perf is needed" >&2; exit 2; }

n=${1:-100000}
threads=${2:-8}
net="$BENCH_DIR/bank.vlt"
awk -v n="$n" -v stop="${STOP:-1m}" 'BEGIN {
    print "Rectifier bank of " n " stages"
    print "V1 s 0 SIN(0 10 1k)"
    for (i = 0; i < n; ++i) printf "D%d s a%d dmod\nR%d a%d 0 1k\nC%d a%d 0 1u\n", i, i, i, i, i, i
    print ".MODEL dmod D (is=1e-14 rs=1 cjo=1p tnom=27)"
    print ".options gmin=1e-12\n.TRAN 10u " stop " tmax=10u"
    printf ".PUNCH TRAN V(a0) V(a%d)\n.END\n", n - 1
}' > "$net"

echo "bank $n threads $threads stop ${STOP:-1m} load-avg $(bench_load)"
(cd "$BENCH_DIR" && perf record -q -e cpu-clock -F "${FREQ:-300}" --call-graph dwarf,16384 -o perf.data \
    "$OSPREY" --plugin voltaic bank.vlt --stats -o none --numcpus "$threads" > run.log 2>&1) || {
    tail -20 "$BENCH_DIR/run.log" >&2
    exit 1
}
grep -E "# of newton iterations|^Analyses  cpu" "$BENCH_DIR/run.log" | sort -u

# One line per sample: thread id, then the frames from the outermost in.
perf script -i "$BENCH_DIR/perf.data" -F tid,ip,sym 2> /dev/null | awk '
    /^$/ { if (stack != "") print tid "|" stack; stack = ""; tid = ""; next }
    tid == "" { tid = $1; next }
    { $1 = ""; sub(/^ +/, ""); gsub(/\(anonymous namespace\)/, "anon"); gsub(/;/, ":"); sub(/\(.*$/, "")
      stack = stack == "" ? $0 : $0 ";" stack }
    END { if (stack != "") print tid "|" stack }' > "$BENCH_DIR/stacks"
main=$(cut -d'|' -f1 "$BENCH_DIR/stacks" | sort | uniq -c | sort -nr | awk 'NR == 1 { print $2 }')
awk -F'|' -v main="$main" '
    $1 != main { workers++; next }
    index($2, "analysis_sweep::run") == 0 { next }
    {
        analysis++
        if ($2 ~ /tbb::detail::d1::start_|tbb::detail::r1::|parallel_for|parallel_reduce|parallel_foreach/) { parallel++; next }
        k = split($2, f, ";")
        for (i = 1; i <= k; ++i) if (index(f[i], "analysis_sweep::run")) break
        step = f[i + 1] (i + 2 <= k ? " > " f[i + 2] : "")
        serial[step]++
    }
    END {
        share = analysis > 0 ? 100 * (analysis - parallel) / analysis : 0
        printf("main thread in the analysis: %d samples, serial %d (%.1f%%), parallel %d; workers (whole run) %d\n",
            analysis, analysis - parallel, share, parallel, workers)
        for (s in serial) printf("%8d  %s\n", serial[s], substr(s, 1, 150)) | "sort -nr | head -25"
    }' "$BENCH_DIR/stacks"
