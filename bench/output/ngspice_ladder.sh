#!/bin/sh
# The reference beside the send_results benchmark: ngspice (run as a separate program) on an RC
# ladder of N sections (1 kOhm, 1 pF each) driven by a 1 V pulse, saving ten section currents'
# node pairs' voltages, with a fixed number of output points. Prints the wall time per point.
#   bench/output/ngspice_ladder.sh [sections] [points]
set -eu
n=${1:-10000}
points=${2:-1000}
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
{
    echo "rc ladder"
    echo "vin n0 0 pulse(0 1 0 1n 1n 1 2)"
    i=0
    while [ "$i" -lt "$n" ]; do
        echo "r$i n$i n$((i + 1)) 1k"
        echo "c$i n$((i + 1)) 0 1p"
        i=$((i + 1))
    done
    echo ".options noacct"
    echo ".control"
    save_list=""
    k=0
    while [ "$k" -lt 10 ]; do
        save_list="$save_list v(n$((k * n / 10)))"
        k=$((k + 1))
    done
    echo "save$save_list"
    echo "tran 1n ${points}n 0 1n"
    echo "quit"
    echo ".endc"
    echo ".end"
} > "$dir/ladder.cir"
start=$(date +%s.%N)
ngspice -b "$dir/ladder.cir" > "$dir/log" 2>&1
end=$(date +%s.%N)
echo "ngspice: $n sections, $points points: $(echo "($end - $start) * 1000000 / $points" | bc) us per point"
