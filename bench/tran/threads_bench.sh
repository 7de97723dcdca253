#!/bin/sh
# Thread scaling per phase: each circuit runs with --numcpus 1, 2, 4 and 8, and a table gives
# the time of every phase (the run's wall time, parse, expansion, set-up, the analyses, the
# transient's operating point, and of the Newton iterations the device evaluation, the loading
# of matrix entries and right-hand sides, the linear solve and the convergence checks) per
# thread count, with the speed-up from 1 to 8 threads.
#   chain N     N CMOS inverters (level 1, 10 fF loads), .OP and 5 ns of switching (10^4)
#   bank N      N rectifier cells: a diode (rs 1, cjo 1 pF) into 1 kOhm || 1 uF, from one
#               SIN(0 10 1k), 10 ms (10^4)
#   ladder N    the RC ladder of bench/support/rc_ladder.sh, 200 ns (10^5 sections)
#   mesh K      a K x K RC mesh (1 kOhm, 1 pF to ground at every node), 20 ns of a pulse
#               (316: 10^5 nodes)
# REPEAT (default 1) runs each thread count that many times in turn and keeps the fastest of
# each phase; THREADS (default "1 2 4 8") the counts. The machine's load average is printed
# before each run: thread figures mean little on a machine whose cores are busy.
# Usage: bench/tran/threads_bench.sh [chain|bank|ladder|mesh [N]] ...   (all four by default)
#
# Figures of 2026-12-30 on the 15-core machine shared with seven other sessions, at a load
# average of 11 to 30 (so the thread columns say more about the machine than the program):
#   bank 10^4, load 13, before the loader changes: wall 4.26 / 3.45 / 2.91 / 2.73 s (1.56x);
#     eval 1.25 -> 0.53 s (2.37x), load jac 1.00 -> 0.57 (1.75x), load rhs 0.51 -> 0.33
#     (1.55x), solve 0.43 -> 0.46 (0.93x: slower on more threads)
#   bank 10^4, load 27, after them (REPEAT=2): wall 5.18 -> 3.78 s (1.37x), eval + load 3.39
#     -> 2.10 s (1.61x), solve 0.46 -> 0.64 s
#   chain 10^4, load 11, before: wall 16.26 / 12.70 / 10.04 / 8.25 s (1.97x), eval 3.16 ->
#     0.80 s (3.9x), load 2.13 -> 1.40 s (1.5x); after, load 27: 16.48 -> 12.19 s (1.35x)
#   mesh 316 (10^5 nodes), load 13-15, 1 and 8 threads: wall 35.5 / 36.7 s (0.97x), solve
#     13.4 / 14.9 s (0.90x), eval + load 0.22 / 0.11 s; ladder 10^5: wall 2.77 / 2.22 s
set -u
. "$(dirname "$0")/../support/program_bench.sh"
. "$(dirname "$0")/../support/rc_ladder.sh"
bench_init

threads=${THREADS:-1 2 4 8}
repeat=${REPEAT:-1}

write_chain()
{
    awk -v n="$1" -v vlt="$BENCH_DIR/$2.vlt" 'BEGIN {
        print "CMOS inverter chain of " n > vlt
        print "VDD vdd 0 dc 5\nVIN n0 0 PULSE(0 5 0.2n 50p 50p 1n 2n)" > vlt
        for (i = 0; i < n; ++i)
            printf "MN%d n%d n%d 0 0 nch w=2 l=1\nMP%d n%d n%d vdd vdd pch w=2 l=1\nC%d n%d 0 10f\n", i, i + 1, i, i, i + 1, i, i, i + 1 > vlt
        print ".MODEL nch NMOS (level=1 vto=0.7 kp=20u lambda=0.02 tnom=27)" > vlt
        print ".MODEL pch PMOS (level=1 vto=-0.7 kp=20u lambda=0.02 tnom=27)" > vlt
        printf ".options gmin=1e-12\n.OP\n.TRAN 1p 5n tmax=10p\n.PUNCH TRAN V(n1) V(n%d)\n.END\n", n > vlt
    }'
}

write_bank()
{
    awk -v n="$1" -v vlt="$BENCH_DIR/$2.vlt" 'BEGIN {
        print "Rectifier bank of " n " stages" > vlt
        print "V1 s 0 SIN(0 10 1k)" > vlt
        for (i = 0; i < n; ++i) printf "D%d s a%d dmod\nR%d a%d 0 1k\nC%d a%d 0 1u\n", i, i, i, i, i, i > vlt
        print ".MODEL dmod D (is=1e-14 rs=1 cjo=1p tnom=27)" > vlt
        printf ".options gmin=1e-12\n.TRAN 10u 10m tmax=10u\n.PUNCH TRAN V(a0) V(a%d)\n.END\n", n - 1 > vlt
    }'
}

write_ladder() { rc_ladder "$1" tran "$BENCH_DIR/$2"; }

write_mesh()
{
    h=$(( $1 / 2 ))
    rc_mesh "$1" "$BENCH_DIR/$2.vlt" \
        ".options gmin=1e-12\\n.TRAN 1n 20n tmax=1n\\n.PUNCH TRAN V(m0_0) V(m${h}_${h})\\n.END\\n"
}

# phases log: "name seconds" lines of the run's phase summary (the last line of each name).
phases()
{
    for p in Parser Expansion Setup Analyses 'Tran: TranOP' 'Solver: Eval' 'Solver: Load jac' \
        'Solver: Load rhs' 'Solver: Solve' 'Solver: Check'; do
        printf '%s\t%s\n' "$p" "$(osprey_wall "$p" "$1")"
    done
}

run_case()
{
    kind=$1
    n=$2
    net="$kind$n"
    "write_$kind" "$n" "$net"
    : > "$BENCH_DIR/$net.times"
    k=0
    while [ "$k" -lt "$repeat" ]; do
        for t in $threads; do
            log="$BENCH_DIR/$net.$t.log"
            load=$(bench_load)
            start=$(bench_now)
            (cd "$BENCH_DIR" && "$OSPREY" --plugin voltaic "$net.vlt" --stats -o none --numcpus "$t" > "$log" 2>&1)
            code=$?
            end=$(bench_now)
            [ "$code" = 0 ] || { tail -20 "$log" >&2; echo "$net on $t threads failed (exit $code)" >&2; return 1; }
            echo "$net threads $t: exit $code, load average $load before the run" >&2
            {
                awk -v s="$start" -v e="$end" 'BEGIN { printf "Wall\t%.3f\n", e - s }'
                phases "$log"
            } | awk -F'\t' -v t="$t" '{ print t "\t" $1 "\t" $2 }' >> "$BENCH_DIR/$net.times"
        done
        k=$((k + 1))
    done
    # The fastest of the repeats per thread count and phase; eval + both loads as "Device".
    awk -F'\t' -v name="$kind $n" -v list="$threads" '
        {
            key = $1 SUBSEP $2
            if (!(key in best) || $3 + 0 < best[key]) best[key] = $3 + 0
        }
        END {
            nt = split(list, ts, " ")
            np = split("Wall|Parser|Expansion|Setup|Analyses|Tran: TranOP|Solver: Eval|Solver: Load jac|Solver: Load rhs|Device|Solver: Solve|Solver: Check", ps, "|")
            for (i = 1; i <= nt; ++i)
                best[ts[i] SUBSEP "Device"] = best[ts[i] SUBSEP "Solver: Eval"] + best[ts[i] SUBSEP "Solver: Load jac"] + best[ts[i] SUBSEP "Solver: Load rhs"]
            printf "\n%s\n%-22s", name, "phase (s)"
            for (i = 1; i <= nt; ++i) printf "  %8s", ts[i] " thr"
            printf "  %9s\n", "speed-up"
            for (j = 1; j <= np; ++j) {
                label = ps[j] == "Device" ? "eval + load" : ps[j]
                printf "%-22s", label
                for (i = 1; i <= nt; ++i) printf "  %8.3f", best[ts[i] SUBSEP ps[j]]
                first = best[ts[1] SUBSEP ps[j]]
                last = best[ts[nt] SUBSEP ps[j]]
                if (last > 0) printf "  %8.2fx\n", first / last
                else printf "  %9s\n", "-"
            }
        }' "$BENCH_DIR/$net.times"
}

[ $# -gt 0 ] || set -- chain bank ladder mesh
while [ $# -gt 0 ]; do
    kind=$1
    shift
    n=""
    case "${1:-}" in
    [0-9]*) n=$1; shift ;;
    esac
    case "$kind" in
    chain) run_case chain "${n:-10000}" ;;
    bank) run_case bank "${n:-10000}" ;;
    ladder) run_case ladder "${n:-100000}" ;;
    mesh) run_case mesh "${n:-316}" ;;
    *) echo "unknown case $kind" >&2; exit 2 ;;
    esac
done
