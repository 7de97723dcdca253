#!/bin/sh
# The partitioned matrix solve ("--pms on") against the flat one, on 1 and 8 threads: each
# circuit runs with --numcpus 1, with --numcpus 8, and with --numcpus 8 --pms on (one part per
# thread), one line each (bench/support/program_bench.sh: wall time, phases, the Newton
# iterations' solve time), then whether the partitioned matrix was kept or the run went flat
# ("Turning off PMS for better efficiency"), its parts' sizes and border, and the speed-ups of
# the solve and of the analyses from one thread.
#   mesh K        a K x K RC mesh (1 kOhm, 1 pF to ground at every node), 20 ns of a pulse
#                 (316: 10^5 nodes)
#   ladders J N   J RC ladders of N sections (1 kOhm, 1 pF), each from its own pulse, 200 ns
#                 (8 x 12500: 10^5 nodes)
# Usage: bench/tran/pms_bench.sh [mesh [K]] [ladders [J N]]   (mesh 316 and ladders 8 12500
# by default)
set -u
. "$(dirname "$0")/../support/program_bench.sh"
bench_init

write_mesh()
{
    h=$(( $1 / 2 ))
    rc_mesh "$1" "$BENCH_DIR/$2.vlt" \
        ".options gmin=1e-12\\n.TRAN 1n 20n tmax=1n\\n.PUNCH TRAN V(m0_0) V(m${h}_${h})\\n.END\\n"
}

write_ladders()
{
    awk -v m="$1" -v n="$2" -v vlt="$BENCH_DIR/$3.vlt" 'BEGIN {
        print m " RC ladders of " n " sections" > vlt
        for (j = 0; j < m; ++j) {
            printf "V%d l%d_0 0 PULSE(0 1 0 1n 1n 50n 100n)\n", j, j > vlt
            for (i = 0; i < n; ++i)
                printf "R%d_%d l%d_%d l%d_%d 1k\nC%d_%d l%d_%d 0 1p\n", j, i, j, i, j, i + 1, j, i, j, i + 1 > vlt
        }
        printf ".options gmin=1e-12\n.TRAN 1n 200n tmax=1n\n.PUNCH TRAN V(l0_1) V(l%d_%d)\n.END\n", m - 1, n > vlt
    }'
}

# Seconds of the Newton iterations' linear solves in a run's log.
solve_of() { osprey_wall 'Solver: Solve' "$1"; }

compare()
{
    name=$1
    net=$2
    run_osprey "$name 1 thread" "$net"
    run_osprey "$name 8 threads" "$net" -o none --numcpus 8
    run_osprey "$name 8 threads pms" "$net" -o none --numcpus 8 --pms on
    one="$BENCH_DIR/$name 1 thread.osprey.log"
    flat="$BENCH_DIR/$name 8 threads.osprey.log"
    parted="$BENCH_DIR/$name 8 threads pms.osprey.log"
    if grep -q "Turning off PMS for better efficiency" "$parted"; then
        state="flat (Turning off PMS for better efficiency)"
    else
        state="partitioned: $(grep -c '^Size of SubMat' "$parted") parts, $(grep -m1 '^Border Size' "$parted")"
    fi
    grep '^Size of SubMat' "$parted" | tr '\n' ' ' | sed 's/Size of SubMat /p/g'
    echo
    awk -v n="$name" -v st="$state" -v s1="$(solve_of "$one")" -v s8="$(solve_of "$flat")" \
        -v sp="$(solve_of "$parted")" -v w1="$(osprey_wall Analyses "$one")" \
        -v w8="$(osprey_wall Analyses "$flat")" -v wp="$(osprey_wall Analyses "$parted")" 'BEGIN {
        printf "%-12s %s\n", n, st
        printf "%-12s solve 1 thread %.3f s, 8 threads %.3f s (x%.2f), 8 threads pms %.3f s (x%.2f)\n", n, s1, s8, (s8 > 0 ? s1 / s8 : 0), sp, (sp > 0 ? s1 / sp : 0)
        printf "%-12s analyses 1 thread %.3f s, 8 threads %.3f s (x%.2f), 8 threads pms %.3f s (x%.2f)\n", n, w1, w8, (w8 > 0 ? w1 / w8 : 0), wp, (wp > 0 ? w1 / wp : 0)
    }'
}

[ $# -gt 0 ] || set -- mesh ladders
while [ $# -gt 0 ]; do
    case "$1" in
    mesh)
        k=316
        if [ $# -gt 1 ] && [ "$2" -eq "$2" ] 2>/dev/null; then k=$2; shift; fi
        write_mesh "$k" mesh
        compare "mesh $k" mesh.vlt
        ;;
    ladders)
        m=8
        n=12500
        if [ $# -gt 2 ] && [ "$2" -eq "$2" ] 2>/dev/null; then m=$2; n=$3; shift 2; fi
        write_ladders "$m" "$n" ladders
        compare "ladders $m x $n" ladders.vlt
        ;;
    *) echo "unknown case $1" >&2; exit 2 ;;
    esac
    shift
done
