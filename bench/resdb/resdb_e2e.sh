#!/bin/sh
# The cost of the default punch output end to end: an RC ladder of N sections (1 kOhm, 1 nF
# each, a 1 V step at its input) with ".PUNCH TRAN" of every node and POINTS fixed time steps,
# run by the program with its default output (the results repository converted into the
# binary punch file) and with "-o none", beside ngspice -b (Debian's, a separate program) on the
# same ladder writing its raw file ("-r out.raw") of every vector and of one vector only (".save"
# of the last node: the same simulation with next to no output; ngspice -b without -r simulates
# nothing, and with a control block it keeps every vector in memory, which costs about what the
# file does). The four runs take turns, ROUNDS times (default 3); the minimum and the median of
# each run's wall time are kept, and where /usr/bin/time exists its processor time (user and
# system, which a busy machine moves less). The output overhead of a program is its time with
# output minus its time without, given also as a share of its run.
# Usage: bench/resdb/resdb_e2e.sh [N [POINTS]] (default 1000 sections, 10000 points); OSPREY
# names the program (default build/bin/osprey beside the script's tree); OLD_PUNCH=1 times the
# default output as a rerun, the punch file of the run before in place (otherwise removed first).
#
# Measured on 2026-12-30, 15-core machine shared with other builds (the program built at
# 1f7174d9, ngspice-39), 1000 sections and 10^4 points, minimum of 3 rounds:
#   load 18: osprey 5.52 s with its punch file (161 MB), 0.41 s with -o none: output 5.11 s,
#            93 % of the run (of it 1.5 s filling the repository during the transient, 3.3 s
#            converting it; the punch file and the repository's value records, three members
#            a value with a string, are most of it); ngspice 1.41 s with its raw file (81 MB),
#            1.50 s without: its output is within the noise (< 0.1 s). The aims (at most 2x
#            ngspice's output overhead and 25 % of our run) are not met.
#   load 52: osprey 14.9 s against 0.43 s (disk contention), ngspice unchanged.
# The file system is mounted with "discard": every block freed waits for the device, and each
# commit freed one per data file when num_points was replaced (9 of the 11 s of a transient at
# load 23, where the default run took 26.2 s). With the counts exchanged with their spare and
# the punch and repository value paths tightened (program at 0f7eb2cd), load 9: 2.63 s against
# 0.41 s, output 2.22 s, 84 % of the run (main before them, same load: 4.08 s, output 3.67 s);
# of the 2.2 s, 0.45 s fills the repository during the transient and 1.45 s converts it (the
# three-member value records read back and stored, 15 % of the profile, then the punch writer
# and the deviation thinning). The aims are still not met.
# With the data files read back in blocks straight into the results' arrays, the punch values
# built a line at a time and no fsync of a punch file written anew (program at 5659d8f4),
# minimum of 5 rounds at load 22: 1.70 s against 0.32 s, output 1.39 s, 82 % of the run (main
# before them, minimum of 3 at load 11: 2.63 s against 0.32 s, output 2.31 s, 88 %). Of the
# 1.4 s, about 0.55 s fills the repository during the transient (0.28 s without output, 0.82 s
# with) and 0.8 s converts it (CPU; storing 32 results' values into fresh arrays, the deviation
# thinning and the punch writer); deleting the 330 MB temporary repository at the end waits for
# the device's discards. ngspice's overhead is still within its noise: the aims are not met.
# With the punch conversion loading only the members it reads, the read-back trying the next
# result first and the punch values put with one byte swap (program at 6a285f63), load 55-62,
# minimum of 5 rounds: 1.33 s against 0.28 s, output 1.05 s, 79 % of the run (main before them,
# same load: 1.74 s against 0.26 s, output 1.48 s, 85 %; interleaved runs, minimum of 5: 1.51
# against 1.66 s, CPU 0.54 against 0.63 s user). CPU of the output is about half system time:
# about 20000 opens, 6400 renames and 6500 locks from the commits every 50 points of 32 data
# files, and the page cache of 330 MB of repository and 161 MB of punch file. The aims are not met.
# With the run's own temporary repository committing only before conversions, at the ends of its
# sets and per 16 MiB of buffered points (program at the commit that made it so), interleaved
# with the program before it, minimum of 5 rounds: load 54, 1.61 s against 1.96 s (-o none
# 0.25 s), output 1.36 s against 1.71 s, 84 % of the run; load 30, 1.47 s against 1.70 s. The
# system time of the run fell from 0.55-1.05 s to 0.30-0.38 s (renames 6400 to 640, locks
# 6500 to 680); the punch files differ only in their time stamp. The aims are not met: what is
# left is the conversion (0.4 s, mostly reading back the 330 MB repository) and filling it.
# Removing the repository at exit took about 0.4 s, nearly all waiting: on this file system
# (mounted with "discard") each of its 104 directories takes 3-6 ms to remove, and the waits
# overlap when several threads remove them. With the private repository removed that way after
# its last conversion, interleaved, minimum of 7 rounds at load 38-44: 1.11 s against 1.30 s
# before (main before both steps 1.40-1.75 s; -o none 0.23 s), output 0.88 s, 79 % of the run.
# With that repository keeping its points in memory (a row of 8-byte values per point and data
# file, strings beside; nothing of the sets on disk below 256 MiB of points), interleaved with
# the program before it, minimum of 7 rounds at load 29: 0.90 s against 1.16 s (-o none
# 0.22 s), output 0.68 s, 75 % of the run; the resident set grows from 66 MB to 197 MB. Of the
# rest, filling the point records of the plug-in and the rows is about 0.25 s, the conversion
# about 0.35 s (copying the rows into the results' arrays, the deviation thinning, the punch
# writer and its 161 MB through the page cache). The aims are not met.
# With the kept points read back into the arrays by index (a result of numbers only stored
# inline, the arrays' counts set at the end), interleaved with the program before it, minimum
# of 7 rounds at load 21-24: 0.85 s against 0.93 s (-o none 0.22 s), output 0.63 s, 74 % of
# the run. Filling the records and rows is still about a quarter of the run; the read-back a
# tenth, the deviation thinning and the punch writer less. The aims are not met.
# With the punch written from the kept rows (the walk leaves data files held in memory
# unloaded; the sweep read once per data file, each result's values by its value type, thinned
# out of place), interleaved with the program before it (its four repository and converter
# libraries swapped under one binary), minimum of 7 rounds at load 30-37: 0.62 s against
# 0.68 s (-o none 0.23 s), output 0.39 s, 63 % of the run; the conversion ("Converting RESDB")
# 0.20 s against 0.28 s. Of the conversion, the deviation thinning is about 40 %, reading the
# rows 20 %, the punch writer and its file the rest. The aims are not met.
# With the punch file's write open no longer truncating the empty file its lock made (on ext4
# that truncation made the close flush the whole 161 MB file), interleaved with the program
# before it, minimum of 7 rounds at load 36-42: 0.556 s against 0.629 s (-o none 0.253 s); this
# script at load 36-40, 7 rounds: 0.547 s against 0.220 s, output 0.327 s, 60 % of the run. Of
# the output's processor time about a third is the kernel: page faults of the kept rows and
# copying the punch file into the page cache. The aims are not met.
# With each result's kept row holding only the numbers its value type uses (no always-zero int
# beside a real), interleaved with the program before it, 11 rounds at load 24: fastest
# 0.443 s against 0.501 s, median 0.481 s against 0.524 s (-o none 0.204 s); resident set
# 112 MB against 189 MB, page faults 24k against 43k; the conversion unchanged (0.15 s). This
# script at load 24, 7 rounds: 0.456 s against 0.207 s, output 0.249 s, 55 % of the run.
# With the deviation thinning's chord test screened first without divisions or root (the same
# points kept; nearly all of the 10^7 points are decided by the screen) and the punch writer
# putting a signal's values into a string reserved at once and writing them in pieces of
# 256 KiB instead of 64 KiB, interleaved with the program before them (its thinning and punch
# libraries swapped under one binary), minimum of 9 rounds at load 40: 0.480 s against 0.516 s
# (-o none 0.225 s), the conversion 0.140 s against 0.197 s; with --numcpus 4 the conversion is
# no faster (the punch file's writes are one at a time). This script at load 40, 7 rounds, with
# the kept rows holding only the numbers of each value type: 0.424 s against 0.235 s, output
# 0.189 s, 45 % of the run. The aims are not met.
# With the columns of a data file whose every point holds every result read at fixed offsets of
# each point's slots (not a record at a time), interleaved with the program before it (its
# repository library swapped under one binary), 11 rounds at load 33: fastest 0.436 s against
# 0.472 s (-o none 0.221 s), the conversion 0.115 s against 0.148 s. This script at load 17-19,
# 7 rounds: 0.432 s against 0.216 s, output 0.216 s, 50 % of the run. Of the output's processor
# time (perf, kernel included) about a quarter each: the punch file's writes into the page
# cache, the page faults of the fresh kept rows during the run, and the deviation thinning;
# the punch encoding, filling the rows and reading them back the rest. The aims are not met.
# With the punch file's blocks reserved ahead of its signals (fallocate keeping the size, the
# rest given back at close) and a binary signal's lines put straight into the writer's block,
# interleaved with the program before them (its punch library swapped under one binary), 11
# rounds at load 23: the conversion fastest 0.106 s against 0.119 s (median 0.119 against
# 0.132 s), wall fastest 0.432 against 0.436 s (median 0.457 against 0.484 s; -o none
# 0.226 s). This script at load 27, 7 rounds: 0.383 s against 0.208 s, output 0.175 s, 46 %
# of the run. Writing the values on a thread of the file's own while the next signals are
# made was no faster on this shared machine (a hand-over per signal much slower). The aims
# are not met.
# With the kept rows' blocks made ready, every page written, by a thread of the repository's
# own, and the deviation thinning's screen measured ahead 64 points at a time from the point
# before each (two or four points at a time), interleaved with the program before them (its
# repository and thinning libraries swapped under one binary), 13 rounds at load 44-46: fastest
# 0.440 s against 0.469 s (median 0.475 against 0.519 s; -o none 0.242 s), the analyses
# 0.275 s against 0.297 s, the conversion 0.087 s against 0.114 s; peak resident set 112 ->
# 139 MB (the blocks ready at the transient's end). This script at load 38-45, 7 rounds:
# 0.395 s against 0.229 s, output 0.166 s, 42 % of the run. The aims are not met.
# With the punch file's stream buffered in whole pieces of 256 KiB (its writes aligned, taken by
# the page cache in large folios, where the 4 KiB buffer split each signal into a 4 KiB write and
# an unaligned rest), interleaved with the program before it, 11 rounds at load 18: the
# conversion fastest 0.064 s against 0.075 s (median 0.069 against 0.081 s); the kernel's write
# path 9.3 % -> 6.2 % of the run's samples. This script at load 32, 7 rounds (program at
# 327ee0a2): 0.412 s against 0.252 s, output 0.160 s, 39 % of the run. Giving the kept rows'
# pages back as each data file was written cost more (madvise, on the run's thread or another)
# than the exit saved. The aims are not met.
# With the deviation thinning copying nothing while every point stays (a signal kept whole is
# written from the columns read), taking a batch of 64 points whose screen keeps them all at
# once (the screen also built for 512-bit registers) and the punch writer putting whole lines
# of swapped doubles in one plain loop, interleaved with the program before them (its thinning
# and punch libraries swapped under one binary), 11-13 rounds at load 11-45: the conversion
# fastest 0.061 -> 0.053 s (the first and the last) and 0.061 -> 0.054 s (the batch step),
# about 8 and 7 ms; of the conversion's 60 ms about half is now the kernel taking the 161 MB
# into its page cache (pages zeroed when allocated, buffer heads, block reservations), reading
# the columns 9 ms (bandwidth of the rows' 87 MB), thinning 6 ms, encoding 2.5 ms. This
# script at load 12-14, 7 rounds (program at 7e995265): 0.340 s against 0.234 s, output
# 0.106 s, 31 % of the run. The aims are not met.
# With ngspice's output timed against its run saving one vector (before, against a control
# block keeping every vector in memory, its overhead was lost in the noise), on 2027-01-03
# (15-core machine, ngspice-39), OLD_PUNCH=1, 15 rounds taking turns, load 1.0-2.1: osprey
# 0.215-0.216 s (median 0.224-0.225) against 0.162-0.164 s with -o none, output 0.052-0.053 s
# (median 0.053-0.058), 23.7-25.8 % of the run; ngspice 0.877-0.884 s against 0.803 s with one
# vector, output 0.074-0.081 s. Our overhead is 0.64-0.77x ngspice's in wall time, 1.13-1.38x
# in processor time (ours counts the repository's block-supply thread): the first aim is met,
# the share sits at its edge.
set -u
root=$(cd "$(dirname "$0")/../.." && pwd)
OSPREY=${OSPREY:-$root/build/bin/osprey}
n=${1:-1000}
points=${2:-10000}
rounds=${ROUNDS:-3}
old_punch=${OLD_PUNCH:-0}
[ -x "$OSPREY" ] || { echo "no program at $OSPREY (build first, or set OSPREY)" >&2; exit 2; }
command -v ngspice > /dev/null || { echo "no ngspice on the path" >&2; exit 2; }
dir=$(mktemp -d "${TMPDIR:-/tmp}/resdb_e2e.XXXXXX")
[ "${BENCH_KEEP:-0}" = 1 ] && echo "scratch: $dir" || trap 'rm -rf "$dir"' EXIT INT TERM
mkdir -p "$dir/tmp"

# The step: tstop / points, written in seconds.
awk -v n="$n" -v pts="$points" -v vlt="$dir/ladder.vlt" -v cir="$dir/ladder.cir" \
    -v one="$dir/ladder_one.cir" 'BEGIN {
    step = 1e-9 * 1000 * n * n / pts
    if (step < 1e-9) step = 1e-9
    stop = step * pts
    print "RC ladder of " n " sections" > vlt
    print "* rc ladder of " n " sections" > cir
    print "V1 n0 0 PULSE(0 1 0 1n 1n 1 2)" > vlt
    print "v1 n0 0 pulse(0 1 0 1n 1n 1 2)" > cir
    for (i = 1; i <= n; ++i) {
        printf "R%d n%d n%d 1k\nC%d n%d 0 1n\n", i, i - 1, i, i, i > vlt
        printf "r%d n%d n%d 1k\nc%d n%d 0 1n\n", i, i - 1, i, i, i > cir
    }
    printf ".TRAN %g %g stepctrl=const\n", step, stop > vlt
    line = ".PUNCH TRAN"
    for (i = 0; i <= n; ++i) {
        line = line " V(n" i ")"
        if (length(line) > 200) { print line > vlt; line = "+" }
    }
    if (line != "+") print line > vlt
    print ".END" > vlt
    printf ".options reltol=1e-3 abstol=1e-12 vntol=1e-6\n.tran %g %g 0 %g\n", step, stop, step > cir
    close(cir)
    # The same deck saving the last node only: the simulation with next to no output.
    while ((getline line < cir) > 0)
        print line > one
    printf ".save v(n%d)\n.end\n", n > one
    print ".end" >> cir
}'

now() { date +%s.%N; }
timer=""
[ -x /usr/bin/time ] && timer=/usr/bin/time

# once label command...: runs the command in the scratch directory and appends its wall time
# and processor time (seconds, "-" without /usr/bin/time) to $dir/<label>.times.
once() {
    label=$1
    shift
    [ "$label" = osprey_pch ] && [ "$old_punch" = 1 ] || rm -f "$dir/ladder.vlt.pch"
    rm -f "$dir/out.raw"
    s=$(now)
    if [ -n "$timer" ]; then
        (cd "$dir" && TMP="$dir/tmp" "$timer" -f "%U %S" -o "$dir/$label.cpu" "$@" \
            > "$dir/$label.log" 2>&1)
    else
        (cd "$dir" && TMP="$dir/tmp" "$@" > "$dir/$label.log" 2>&1)
    fi || {
        echo "$label failed:" >&2
        tail -20 "$dir/$label.log" >&2
        exit 1
    }
    e=$(now)
    cpu=-
    [ -n "$timer" ] && cpu=$(awk '{ printf "%.3f", $1 + $2 }' "$dir/$label.cpu")
    awk -v s="$s" -v e="$e" -v c="$cpu" 'BEGIN { printf "%.3f %s\n", e - s, c }' \
        >> "$dir/$label.times"
}

# stats label column: "minimum median" of a column (1 wall, 2 processor) of the label's times.
stats() {
    sort -n -k "$2" "$dir/$1.times" | awk -v c="$2" '{ v[NR] = $c }
        END { m = (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2
              if (v[1] == "-") print "- -"; else printf "%.3f %.3f\n", v[1], m }'
}

# A rerun finds the punch file of the run before (the usual case for a user): made once here.
if [ "$old_punch" = 1 ]; then
    (cd "$dir" && TMP="$dir/tmp" "$OSPREY" --plugin voltaic ladder.vlt > /dev/null 2>&1) || {
        echo "the first run for the old punch file failed" >&2
        exit 1
    }
fi
k=0
while [ "$k" -lt "$rounds" ]; do
    once osprey_pch "$OSPREY" --plugin voltaic ladder.vlt
    size=$(wc -c < "$dir/ladder.vlt.pch")
    once osprey_none "$OSPREY" --plugin voltaic ladder.vlt -o none
    once ngspice_raw ngspice -b -r out.raw ladder.cir
    raw_size=$(wc -c < "$dir/out.raw")
    once ngspice_one ngspice -b -r out.raw ladder_one.cir
    k=$((k + 1))
done

report() {
    # what column: the label of a figure and the column of the times
    what=$1
    col=$2
    set -- $(stats osprey_pch "$col") $(stats osprey_none "$col") $(stats ngspice_raw "$col") \
        $(stats ngspice_one "$col")
    [ "$1" = - ] && return
    awk -v what="$what" -v o="$1" -v om="$2" -v on="$3" -v onm="$4" -v sr="$5" -v srm="$6" \
        -v s="$7" -v sm="$8" -v sz="$size" -v rsz="$raw_size" 'BEGIN {
    printf "  %s, minimum (median)\n", what
    printf "    osprey  default (punch, %d bytes) %6.3f (%6.3f) s   -o none %6.3f (%6.3f) s   output %6.3f (%6.3f) s, %5.1f (%5.1f) %% of the run\n", sz, o, om, on, onm, o - on, om - onm, (o > 0 ? 100 * (o - on) / o : 0), (om > 0 ? 100 * (om - onm) / om : 0)
    printf "    ngspice -r out.raw (%d bytes) %6.3f (%6.3f) s   one vector %6.3f (%6.3f) s   output %6.3f (%6.3f) s\n", rsz, sr, srm, s, sm, sr - s, srm - sm
    if (sr - s > 0 && srm - sm > 0)
        printf "    output overhead against that of ngspice: %.2fx (%.2fx) (aim: at most 2x, and at most 25 %% of our run)\n", (o - on) / (sr - s), (om - onm) / (srm - sm)
    }'
}
printf "RC ladder of %d sections, %d points, %d rounds taking turns%s\n" "$n" "$points" \
    "$rounds" "$([ "$old_punch" = 1 ] && echo ", the old punch file in place")"
report "wall time" 1
report "processor time (user + system)" 2
