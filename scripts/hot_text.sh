#!/bin/sh
# Writes cmake/hot_text.txt, the list of the functions common runs execute, which the build puts
# at the front of each shared object's text: scripts/hot_text.sh [build directory, default build].
#
# The kernel maps a file's pages around each page a run touches (64 KB at a time), so code a run
# executes, spread among the code it never executes, made the libraries' text most of a short
# run's resident memory. The script runs the examples, a one-resistor AC deck and the RC ladders
# of bench/support under callgrind, collects the functions of our libraries and plug-ins that
# ran, and lists their sections in groups: those every run executed (start, parse, expansion,
# set-up, output) first; then those some runs executed, grouped by which of the leading runs (the
# one-resistor deck, then the AC and the transient ladder, without and with an output file)
# executed them, so that the code one kind of run needs lies together; then the rest, the most
# often executed first. A section the list names that no
# object has is ignored, and a function missing from the list only stays where it was, so a
# stale list costs memory, never correctness: run this again after larger changes (it needs
# valgrind and nm; any build of the sources will do; a few minutes).
set -eu
here=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$here/build}" && pwd)
program=$build/bin/osprey
[ -x "$program" ] || { echo "no program at $program" >&2; exit 2; }
command -v valgrind > /dev/null || { echo "needs valgrind" >&2; exit 2; }
. "$here/bench/support/rc_ladder.sh"

work=$(mktemp -d "${TMPDIR:-/tmp}/osprey_hot_text.XXXXXX")
trap 'rm -rf "$work"' EXIT INT TERM
cp "$here"/examples/*.vlt "$work"/
printf 'one resistor\nV1 1 0 DC 1 AC 1\nR1 1 0 1k\n.AC DEC 10 1 1k\n.END\n' > "$work/resistor.vlt"
rc_ladder 1000 ac "$work/ac_ladder"
rc_ladder 1000 tran "$work/tran_ladder"

# One profile a deck and output kind; --numcpus 1 as the measured runs.
runs=0
for deck in "$work"/*.vlt; do
    for output in none csdf; do
        runs=$((runs + 1))
        (cd "$work" && valgrind --tool=callgrind --demangle=no \
            --callgrind-out-file="$work/profile.$(basename "$deck" .vlt).$output" \
            "$program" --plugin voltaic "$deck" -o "$output" --numcpus 1 > /dev/null 2>&1) ||
            { echo "run of $deck (-o $output) failed" >&2; exit 1; }
    done
done

# The functions of objects in the build's lib/ and plugins/, once per profile. Callgrind names
# objects and functions once with "(id) name" and later by "(id)" alone; "'2" marks a function
# met again inside a recursion cycle.
for profile in "$work"/profile.*; do
    run=${profile#"$work"/profile.}
    awk -v lib="$build/lib/" -v plugins="$build/plugins/" '
        function named(line, table,    id, rest) {
            id = line; sub(/^[a-z]+=\(/, "", id); sub(/\).*/, "", id)
            rest = line; sub(/^[a-z]+=\([0-9]+\) ?/, "", rest)
            if (rest != "") table[id] = rest
            return table[id]
        }
        /^c?ob=/ { o = named($0, objects); if ($0 ~ /^ob=/) object = o; next }
        /^cfn=/ { named($0, functions); next }
        /^fn=/ {
            f = named($0, functions)
            if (index(object, lib) == 1 || index(object, plugins) == 1) {
                sub(/'\''[0-9]+$/, "", f)
                if (f !~ /^0x/) print object, f
            }
        }' "$profile" | sort -u > "$work/executed"
    # Functions the compiler found identical share one body, under the name of one of them, and
    # callgrind names the body by any of them: every name of an executed body is listed.
    cut -d' ' -f1 "$work/executed" | sort -u | while read -r object; do
        nm --defined-only "$object" | awk -v object="$object" '
            NR == FNR { if ($1 == object) executed[$2] = 1; next }
            $2 ~ /^[tTwW]$/ { names[$1] = names[$1] " " $3; if ($3 in executed) run[$1] = 1 }
            END { for (a in run) print names[a] }' "$work/executed" - | tr ' ' '\n' | sed '/^$/d'
    done | sort -u | sed "s/^/$run /"
done > "$work/executed_by"

# Per function: how many runs executed it, and which of the leading runs did (a word of 0 and 1
# in the leading runs' order). Sorting by that word, highest first, keeps apart the code only
# AC runs need from the code only transient runs need, and puts next to each other the
# functions a run of one kind executes.
leading="resistor.none ac_ladder.none tran_ladder.none resistor.csdf ac_ladder.csdf tran_ladder.csdf"
awk -v leading="$leading" '
    BEGIN { n = split(leading, lead, " ") }
    { count[$2]++; ran[$2, $1] = 1 }
    END {
        for (f in count) {
            word = ""
            for (i = 1; i <= n; ++i) word = word ((f, lead[i]) in ran ? "1" : "0")
            print count[f], word, f
        }
    }' "$work/executed_by" | sort -k2,2r -k1,1nr -k3,3 > "$work/counts"

# Sections: .text.<name> (-ffunction-sections); a complete constructor or destructor shares the
# section of the base one when the two are the same code; a split-off cold part lies in
# .text.unlikely.<name>. The build puts the static initialisers (.text.startup) before them all.
sections()
{
    awk '{
        f = $NF
        sub(/\.localalias$/, "", f)
        if (f ~ /\.cold$/) { sub(/\.cold$/, "", f); print ".text.unlikely." f; next }
        if (f ~ /^_GLOBAL__sub_I_/) next
        print ".text." f
        g = f; gsub(/C1E/, "C2E", g); gsub(/C1I/, "C2I", g); gsub(/D1E/, "D2E", g)
        if (g != f) print ".text." g
    }' | sort -u | sed 's/^/    /'
}

out=$here/cmake/hot_text.txt
{
    echo "    /* The functions common runs execute, first in the text of every shared object: written by"
    echo "       scripts/hot_text.sh from $runs profiled runs, which says why. Each group keeps the"
    echo "       objects' own order. */"
    echo "    /* Executed by every profiled run. */"
    echo "    *("
    awk -v n="$runs" '$1 == n' "$work/counts" | sections
    echo "    )"
    # One group for each set of leading runs (then each count of runs) that executed the same
    # functions, in the order of the sorted counts.
    echo "    /* The leading runs: $leading. */"
    awk -v n="$runs" '$1 != n { key = ($2 ~ /1/) ? $2 : "count " $1; if (key != last) print key; last = key }' \
        "$work/counts" | while read -r key; do
        case $key in
            count*) echo "    /* Executed by ${key#count } of them, by none of the leading runs. */"
                    awk -v c="${key#count }" '$1 == c && $2 !~ /1/' "$work/counts" > "$work/group" ;;
            *) echo "    /* Executed by the leading runs marked 1 in $key. */"
               awk -v n="$runs" -v w="$key" '$1 != n && $2 == w' "$work/counts" > "$work/group" ;;
        esac
        echo "    *("
        sections < "$work/group"
        echo "    )"
    done
} > "$out"
echo "$out: $(awk -v n="$runs" '$1 == n' "$work/counts" | wc -l) functions of every run, $(awk -v n="$runs" '$1 != n' "$work/counts" | wc -l) of some"
