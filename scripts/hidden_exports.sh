#!/bin/sh
# Writes cmake/hidden_exports/<library>.txt: the functions, vtables and type information each
# of our shared libraries exports that no other object of the build binds to, which the link
# then leaves out of its dynamic symbols: scripts/hidden_exports.sh [build directory].
#
# A short run's loader reads most of each library's symbol and name tables (some 2.5 MB in all),
# and two thirds of their entries were exports only the library itself used, half of the rest
# exports only the tests called. The build's programs, plug-ins, libraries, test plug-ins and
# test libraries are what binds to a library, so an export none of them names as undefined stays
# inside it. The test and benchmark programs do not count: they link and load the libraries'
# twins with every export (tests/lib, cmake/link_shared_object.sh), and are known by the search
# path that names that directory. Kept always: data (each global, static member
# and static of an inline function must stay one object in the process), names without C++
# mangling (entry points looked up by name) and the test libraries. Needs a complete build with
# -DOSPREY_HIDE_UNUSED_EXPORTS=OFF, so that every export is seen (a few seconds).
set -eu
here=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$here/build}" && pwd)
grep -q '^OSPREY_HIDE_UNUSED_EXPORTS:BOOL=OFF' "$build/CMakeCache.txt" ||
    { echo "$build must be configured with -DOSPREY_HIDE_UNUSED_EXPORTS=OFF" >&2; exit 2; }
out=$here/cmake/hidden_exports
work=$(mktemp -d "${TMPDIR:-/tmp}/osprey_hidden.XXXXXX")
trap 'rm -rf "$work"' EXIT INT TERM

# Every symbol some object of the build leaves undefined, and every dynamic symbol of its
# programs: a program's reference to a library's data (a vtable, type information) is a copy of
# it that the program defines.
twins=$build/tests/lib
find "$build/lib" "$build/plugins" "$build/bin" "$build/tests" "$build/bench" -type f 2>/dev/null |
    while read -r file; do
        head -c 4 "$file" | grep -q 'ELF' || continue
        case $file in
            "$twins"/*) ;;
            *.so | *.so.*) nm -D --undefined-only "$file" 2>/dev/null | awk '{ print $NF }' ;;
            *)
                [ -x "$file" ] || continue
                readelf -d "$file" 2>/dev/null | grep -E '\((RUNPATH|RPATH)\)' | grep -q "\[$twins:" && continue
                nm -D "$file" 2>/dev/null | awk '{ print $NF }'
                ;;
        esac
    done | sort -u > "$work/bound"

mkdir -p "$out"
rm -f "$out"/*.txt
for library in "$build"/lib/lib*.so; do
    name=$(basename "$library" .so)
    case $name in *test*) continue ;; esac
    nm -D --defined-only "$library" |
        awk '($2 ~ /^[TWi]$/ && $3 ~ /^_Z/) || $3 ~ /^_ZT[VTCIS]/ { print $3 }' |
        sort -u | comm -23 - "$work/bound" > "$work/$name"
    [ -s "$work/$name" ] || continue
    {
        echo "# Exports of $name no other object of the build binds to, left out of its dynamic"
        echo "# symbols: written by scripts/hidden_exports.sh, which says why. Code that comes to"
        echo "# bind to one needs this written again, or the line taken out."
        cat "$work/$name"
    } > "$out/$name.txt"
done
echo "$(cat "$out"/*.txt | grep -vc '^#') exports of $(ls "$out" | wc -l) libraries listed in $out"
