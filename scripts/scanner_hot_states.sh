#!/bin/sh
# Writes parsers/native/src/scanner/hot_states.txt, the scanner states that common netlists
# pass through, which the build places first in the native dialect's transition table:
# scripts/scanner_hot_states.sh [build directory, default build].
#
# The table holds a row of next states for each of some 7800 states (1.5 MB), and a parse
# passes through a few hundred of them. The kernel maps a file's pages around each page a run
# touches (64 KB at a time), so those rows, spread over the table in the order flex made the
# states, had a run map most of it. The script builds the plug-in once with a scanner that
# counts the rows it reads, runs the examples, the dialect's test decks, the native fuzz corpus,
# a one-resistor AC deck and the RC ladders of bench/support, lists the states read (those most
# decks read first) by name, and builds the plug-in again as it was. Run it again after larger
# changes to the scanner's rules (a few minutes; any uninstrumented build of the sources).
set -eu
here=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$here/build}" && pwd)
program=$build/bin/osprey
generated=$build/parsers/native/generated
tool=$build/parsers/native/voltaic3_state_order
[ -x "$program" ] && [ -x "$tool" ] && [ -f "$generated/voltaic3_scanner_flex.cpp" ] ||
    { echo "no built program, state tool and scanner in $build" >&2; exit 2; }
. "$here/bench/support/rc_ladder.sh"

work=$(mktemp -d "${TMPDIR:-/tmp}/osprey_hot_states.XXXXXX")
restore() {
    # The placed scanner again, from the list as it now is.
    rm -f "$generated/voltaic3_scanner.cpp"
    cmake --build "$build" --target granite_parser_voltaic3 > /dev/null || true
    rm -rf "$work"
}
trap restore EXIT INT TERM

# The counting scanner: every row read counts, and each scanner object, as it goes, writes what
# all of them counted so far to the file VOLTAIC3_ROWS names (state and count a line).
states=$(sed -n 's/^static const flex_int[0-9]*_t yy_accept\[\([0-9]*\)\].*/\1/p' "$generated/voltaic3_scanner_flex.cpp")
awk -v states="$states" '
    /^\/\* %% \[1\.5\] DFA \*\// {
        print "#include <cstdio>"
        print "#include <cstdlib>"
        print "static unsigned long glRowReads[" states "];"
        print "static void write_row_reads() {"
        print "    char const* path = std::getenv(\"VOLTAIC3_ROWS\");"
        print "    std::FILE* out = path ? std::fopen(path, \"w\") : nullptr;"
        print "    if (!out) return;"
        print "    for (int k = 0; k < " states "; ++k) if (glRowReads[k]) std::fprintf(out, \"%d %lu\\n\", k, glRowReads[k]);"
        print "    std::fclose(out);"
        print "}"
    }
    { gsub(/yy_nxt\[yy_current_state\]/, "(++glRowReads[yy_current_state], yy_nxt[yy_current_state])") }
    destructor && /^\{/ { print; print "\twrite_row_reads();"; destructor = 0; next }
    /^yyFlexLexer::~yyFlexLexer\(\)/ { destructor = 1 }
    { print }
' "$generated/voltaic3_scanner_flex.cpp" > "$work/counting.cpp"
grep -q write_row_reads "$work/counting.cpp" || { echo "scanner not instrumented" >&2; exit 1; }
cp "$work/counting.cpp" "$generated/voltaic3_scanner.cpp"
cmake --build "$build" --target granite_parser_voltaic3 > /dev/null

mkdir "$work/decks"
cp "$here"/examples/*.vlt "$here"/parsers/native/test/data/*.vlt "$here"/fuzz/corpus/native_netlist/*.vlt "$work/decks"/
printf 'one resistor\nV1 1 0 DC 1 AC 1\nR1 1 0 1k\n.AC DEC 10 1 1k\n.END\n' > "$work/decks/resistor.vlt"
rc_ladder 1000 ac "$work/ac_ladder"
rc_ladder 1000 tran "$work/tran_ladder"
mv "$work/ac_ladder.vlt" "$work/tran_ladder.vlt" "$work/decks"/
runs=0
for deck in "$work"/decks/*.vlt; do
    runs=$((runs + 1))
    # Decks of the fuzz corpus may fail; what they read counts all the same.
    (cd "$work/decks" && VOLTAIC3_ROWS="$work/rows.$runs" "$program" --plugin voltaic "$deck" -o none > /dev/null 2>&1) || true
done

# By the number of decks that read a state, then by its reads.
cat "$work"/rows.* | awk '{ decks[$1]++; reads[$1] += $2 } END { for (s in decks) print s, decks[s], reads[s] }' |
    sort -k2,2nr -k3,3nr -k1,1n | cut -d' ' -f1 > "$work/states"
list=$here/parsers/native/src/scanner/hot_states.txt
{
    sed -n '/^#/p' "$list"
    "$tool" keys "$generated/voltaic3_scanner_flex.cpp" "$work/states"
} > "$work/hot_states.txt"
mv "$work/hot_states.txt" "$list"
echo "$(grep -vc '^#' "$list") hot states from $runs decks written to $list"
