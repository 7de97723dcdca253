#!/bin/sh
# The hostile inputs of the run after the parser, each as a small generated netlist or file:
# one line a case with its exit code, the message identifier it must end with (found or not),
# the wall time and the peak resident set (GNU time), against the aims of at most 5 s and
# 200 MB. The endless cases (a DC sweep of 10^12 points, 5e11 constant steps) are interrupted
# after 3 s: their figures show that nothing was allocated per point before they started.
# Usage: [OSPREY=program] bench/hostile/hostile_bench.sh
set -u
. "$(dirname "$0")/../support/program_bench.sh"
bench_init
[ -x /usr/bin/time ] || { echo "needs /usr/bin/time (GNU time)" >&2; exit 2; }
cd "$BENCH_DIR" || exit 2

chain() { # levels: subcircuits each calling the next
    python3 - "$1" <<'PY'
import sys
n = int(sys.argv[1])
print("chain")
for i in range(n):
    print(f".subckt s{i} a b")
    print(f"x1 a b s{i+1}" if i + 1 < n else "r1 a b 1k")
    print(".ends")
print("v1 in 0 dc 1\nx1 in 0 s0\n.op\n.end")
PY
}
nest() { # levels open close
    python3 - "$1" "$2" "$3" <<'PY'
import sys
n, o, c = int(sys.argv[1]), sys.argv[2], sys.argv[3]
print("nest\n.param p=1\nv1 in 0 dc 1\nr0 in 0 1k")
for i in range(n):
    print(o + (f"{i} a b" if "subckt" in o else ""))
print("r1 in 0 1k")
for i in range(n):
    print(c)
print(".op\n.end")
PY
}

# case label expected-id [seconds-before-interrupt] -- program arguments
case_line() {
    label=$1 id=$2 stop=$3
    shift 3
    start=$(bench_now)
    if [ "$stop" = 0 ]; then
        /usr/bin/time -f '%M' -o rss "$OSPREY" --plugin voltaic "$@" > out 2>&1
        code=$?
    else
        /usr/bin/time -f '%M' -o rss "$OSPREY" --plugin voltaic "$@" > out 2>&1 &
        sleep "$stop"
        pkill -INT -P $! 2> /dev/null
        wait $!
        code=$?
    fi
    end=$(bench_now)
    found=no
    grep -q "($id)" out && found=yes
    printf '%-34s exit %3s  %-14s %-3s  %6.2f s  %7.1f MB  load %s\n' "$label" "$code" "$id" "$found" \
        "$(echo "$end - $start" | bc)" "$(echo "$(tail -1 rss) / 1024" | bc -l)" "$(bench_load)"
}

chain 2000 > chain2k.vlt
chain 100000 > chain100k.vlt
nest 5000 ".if {p == 1}" ".endif" > if5k.vlt
nest 100000 ".if {p == 1}" ".endif" > if100k.vlt
nest 10000 ".subckt n" ".ends" > sub10k.vlt
mkfifo fifo
printf 'pwl\nv1 in 0 pwl file="fifo"\nr1 in 0 1k\n.tran 1n 10n\n.end\n' > pwlfifo.vlt
printf 'pwl\nv1 in 0 pwl file="/dev/zero"\nr1 in 0 1k\n.tran 1n 10n\n.end\n' > pwlzero.vlt
printf 'dc\nv1 in 0 dc 1\nr1 in 0 1k\n.dc v1 0 10 1e-11\n.end\n' > dc.vlt
printf 'ac\nv1 in 0 dc 0 ac 1\nr1 in out 1k\nc1 out 0 1n\n.ac dec 40000 1 1e5\n.end\n' > ac.vlt
printf 'tran\nv1 in 0 dc 1\nr1 in 0 1k\nc1 in 0 1p\n.tran 1e-30 1m stepctrl=const\n.end\n' > tran.vlt
python3 -c "
with open('many.ic','w') as f:
    for i in range(1000000): f.write(f'.IC V(ghost{i})=1\n')"
printf 'ic\nv1 in 0 dc 1\nr1 in 0 1k\n.include many.ic\n.op\n.end\n' > ic.vlt
printf 'short\nv1 a a dc 1\nr1 a 0 1k\n.op\n.end\n' > vaa.vlt
printf 'ok\nv1 in 0 dc 1\nr1 in 0 1k\n.op\n.end\n' > ok.vlt
printf 'series\ni1 a 0 dc 1m\ni2 a b dc 2m\nr1 b 0 1k\n.op\n.end\n' > iser.vlt

case_line "2000 instance levels" EXPANDER-65 0 chain2k.vlt -o none
case_line "10^5 instance levels" EXPANDER-65 0 chain100k.vlt -o none
case_line "5000 nested .if" HCO-33 0 if5k.vlt -o none
case_line "10^5 nested .if" HCO-33 0 if100k.vlt -o none
case_line "10^4 nested .subckt" HCO-33 0 sub10k.vlt -o none
case_line "pwl file= FIFO" PWLFUN-34 0 pwlfifo.vlt -o none
case_line "pwl file= /dev/zero" PWLFUN-34 0 pwlzero.vlt -o none
ln -sf /dev/zero guess.dat
case_line "guess.dat -> /dev/zero" IC-10 0 ok.vlt -o none --guess true
rm -f guess.dat
case_line ".DC 10^12 points (3 s, SIGINT)" SWEEP-4 3 dc.vlt -o none
case_line ".AC DEC 40000 1 1e5" SWEEP-4 0 ac.vlt -o none
case_line ".TRAN 1e-30 1m const (3 s, SIGINT)" TRAN-53 3 tran.vlt -o none
case_line "init file of 10^6 unknown nodes" IC-1 0 ic.vlt -o none
case_line "V1 a a" TOPOLOGY-60 0 vaa.vlt -o none
case_line "current sources in series" ANAL-3 0 iser.vlt -o none
