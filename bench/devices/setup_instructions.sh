#!/bin/sh
# Instructions a device spends in its own set-up, counted by callgrind (repeatable whatever the
# machine's load): the AC run of an RC ladder (1 kOhm, 1 pF a section, 25 points a decade from
# 1 Hz to 10 kHz) of n sections holds 2n + 1 devices. One line per device operation: the
# inclusive instructions of the whole run, and per device, of
#   init        the device's set-up from its expanded record (model, parameters, nodes, checks)
#   parameters  the instance parameters inside it (defaults, given values, range checks)
#   nodes       the pins bound to nodes inside it (with the placeholder nodes)
#   preprocess  the preprocessing visit (temperature, effective values, option reads)
#   stamps      the stamp visit (stamps and the check of unused nodes)
#   create      the flattened circuit's creation of a device around init (container, names,
#               graph connections)
#   setup       the whole set-up phase (topology check, stamps, matrix ordering), per device
# Usage: bench/devices/setup_instructions.sh [sections]   (10000 by default)
# OSPREY (the program) may be set; needs valgrind and callgrind_annotate.
set -u
. "$(dirname "$0")/../support/program_bench.sh"
bench_init
n=${1:-10000}
net="$BENCH_DIR/ac$n.vlt"
awk -v n="$n" -v f="$net" 'BEGIN {
    print "rc ladder" > f
    print "V1 n0 0 DC 0 AC 1" > f
    for (i = 0; i < n; ++i) printf "R%d n%d n%d 1k\nC%d n%d 0 1p\n", i, i, i + 1, i, i + 1 > f
    printf ".options gmin=1e-12\n.AC DEC 25 1 10k\n.PUNCH AC V(n%d)\n.END\n", n > f
}'
out="$BENCH_DIR/callgrind.out"
(cd "$BENCH_DIR" && valgrind --tool=callgrind --callgrind-out-file="$out" "$OSPREY" --plugin voltaic "$net" \
    -o none > "$BENCH_DIR/run.log" 2>&1) || { tail -20 "$BENCH_DIR/run.log" >&2; exit 1; }
callgrind_annotate --inclusive=yes "$out" 2>/dev/null > "$BENCH_DIR/annotate.txt"
devices=$((2 * n + 1))
total=$(awk '/PROGRAM TOTALS/ { gsub(",", "", $1); print $1; exit }' "$BENCH_DIR/annotate.txt")
# pick pattern: the largest inclusive count of a function whose name matches.
pick()
{
    grep -E "$1" "$BENCH_DIR/annotate.txt" | awk '{ gsub(",", "", $1); if ($1 + 0 > m) m = $1 + 0 } END { print m + 0 }'
}
echo "RC ladder AC, $n sections, $devices devices, $total instructions in all (load $(bench_load))"
for row in "init:voltaic::devices::device::init\(" \
    "parameters:voltaic::devices::device::init_set_parameters\(" \
    "nodes:voltaic::devices::device::set_nodes\(" \
    "preprocess:voltaic::devices::preprocess_visitor::operator\(\)" \
    "stamps:voltaic::devices::stamps_visitor::operator\(\)" \
    "create:granite::circuit::flattened::create_device\(granite::status" \
    "setup:voltaic::simulation_impl::task::start_setup\(\)"; do
    label=${row%%:*}
    count=$(pick "${row#*:}")
    awk -v l="$label" -v c="$count" -v d="$devices" -v t="$total" \
        'BEGIN { printf "%-11s %13d instructions  %7.0f a device  %5.2f %% of the run\n", l, c, c / d, 100 * c / t }'
done
