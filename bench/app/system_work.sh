#!/bin/sh
# The system work of a whole run: for the one-resistor transient and the pulse-driven RC ladder
# (bench/support/rc_ladder.sh, CSDF written, the listing into a file), the system calls of one
# run by kind (strace -f -c: write, openat, getrusage, ...), how often /etc/hosts is read, and
# perf stat's page faults, user and system time over REPEAT runs (default 30). With OSPREY_BASE
# set, that program is measured in turn (A B A B ...), ROUNDS times (default 3).
# Usage: bench/app/system_work.sh [sections]
set -u
. "$(dirname "$0")/../support/program_bench.sh"
. "$(dirname "$0")/../support/rc_ladder.sh"
bench_init
n=${1:-1000}
command -v strace > /dev/null || { echo "strace is needed" >&2; exit 2; }
command -v perf > /dev/null || { echo "perf is needed" >&2; exit 2; }
printf 'one resistor\nV1 1 0 1\nR1 1 0 1k\n.TRAN 1n 20n\n.PUNCH TRAN V(1)\n.END\n' > "$BENCH_DIR/tiny.vlt"
(cd "$BENCH_DIR" && rc_ladder "$n" tran ladder)

count_calls()
{
    (cd "$BENCH_DIR" && strace -f -c -o calls.txt "$2" --plugin voltaic "$3" -o csdf > run.lst 2>&1)
    (cd "$BENCH_DIR" && strace -f -e trace=openat -o opens.txt "$2" --plugin voltaic "$3" -o csdf > run.lst 2>&1)
    awk -v l="$1" -v net="$3" -v hosts="$(grep -c '"/etc/hosts"' "$BENCH_DIR/opens.txt")" '
        # % time, seconds, usecs/call, calls, [errors,] name
        $NF ~ /^(write|writev|openat|newfstatat|getrusage|futex|mmap|munmap|brk)$/ {
            c[$NF] = NF == 6 ? $4 " (" $5 " failed)" : $4
        }
        $NF == "total" { t = $4 }
        END {
            printf "%-5s %-11s calls %s:", l, net, t
            for (k in c) printf " %s %s", k, c[k]
            printf "; /etc/hosts read %d times\n", hosts
        }' "$BENCH_DIR/calls.txt"
}

measure()
{
    load=$(bench_load)
    (cd "$BENCH_DIR" && perf stat -r "${REPEAT:-30}" -x, -e page-faults,user_time,system_time,task-clock \
        "$2" --plugin voltaic "$3" -o csdf > run.lst 2> stat.txt)
    awk -F, -v l="$1" -v net="$3" -v ld="$load" '
        $3 == "page-faults" { pf = $1 }
        $3 == "user_time" { u = $1 / 1e6 }
        $3 == "system_time" { s = $1 / 1e6 }
        $3 ~ /task-clock/ { tc = $1 }
        END { printf "%-5s %-11s faults %d  user %.1f ms  system %.1f ms  task-clock %.1f ms  load-avg %s\n",
              l, net, pf, u, s, tc, ld }' "$BENCH_DIR/stat.txt"
}

for net in tiny.vlt ladder.vlt; do
    [ -n "${OSPREY_BASE:-}" ] && count_calls base "$OSPREY_BASE" "$net"
    count_calls this "$OSPREY" "$net"
done
k=0
while [ "$k" -lt "${ROUNDS:-3}" ]; do
    for net in tiny.vlt ladder.vlt; do
        [ -n "${OSPREY_BASE:-}" ] && measure base "$OSPREY_BASE" "$net"
        measure this "$OSPREY" "$net"
    done
    k=$((k + 1))
done
