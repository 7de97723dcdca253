#!/bin/sh
# Linker launcher of our shared libraries and plug-ins: runs the link command it is given ("$@",
# after the nm program in $1) with a dynamic list of the data the objects define.
#
# The loader otherwise looks up by name, in every object of the scope, each reference a library
# makes to its own vtables and type information as it is loaded: they were a quarter of the
# look-ups of a short run. With a dynamic list the linker binds every symbol that is not in the
# list inside the library: its functions, vtables, type information and their names. Any copy
# of a vtable serves, and the C++ run time compares type information by name (exceptions,
# dynamic_cast, typeid), so these may exist once per library. The data in the list (globals,
# static members, the statics of inline functions and their guards, template parameter objects)
# stays bound at run time, so that each stays one object in the process, also when a program
# holds a copy of it.
#
# The second argument is a list of the library's functions, vtables and type information that
# nothing else in the build binds to (cmake/hidden_exports/, written by
# scripts/hidden_exports.sh), or "-". They are left out of its dynamic symbols: a short run's
# loader reads most of the symbol and name tables of each library, and these were two thirds of
# them.
#
# The third argument is the directory of the libraries the tests and benchmarks link and load
# (tests/lib of the run-time tree), "plugin" for a plug-in, or "-" for a test library or test
# plug-in; the fourth is ON when the build hides exports. The tests call many
# functions no deliverable binds to, so beside a library whose list hides exports the launcher
# links its twin there from the same objects with every export kept, under the same file name
# and soname: a test program finds the twin first, and a plug-in it opens then binds to the
# twin already loaded. A library without a list is copied there as it is (a companion is
# opened from beside the library that asks for it). Where hiding is off, no twin may be left.
set -eu
nm_program=$1
hidden=$2
twins=$3
hiding=$4
shift 4

# The output of the link command.
output=""
previous=""
for a in "$@"; do
    [ "$previous" = -o ] && output=$a
    previous=$a
done
twin=""
if [ "$twins" != - ] && [ "$twins" != plugin ] && [ -n "$output" ]; then
    twin=$twins/$(basename "$output")
fi

objects=$(mktemp "${TMPDIR:-/tmp}/osprey_link.XXXXXX")
list=$(mktemp "${TMPDIR:-/tmp}/osprey_link.XXXXXX")
trap 'rm -f "$objects" "$list" "$list.nm" "$list.local"' EXIT INT TERM

local_options=""
if [ "$hidden" != - ]; then
    { echo "{ local:"; sed -n 's/^\([^#].*\)$/  "\1";/p' "$hidden"; echo "};"; } > "$list.local"
    local_options="-Wl,--version-script=$list.local"
fi

# The objects and archives of the command, also those of a response file.
for a in "$@"; do
    case $a in
        @*) tr ' ' '\n' < "${a#@}" | grep -E '\.(o|a)$' >> "$objects" || true ;;
        *.o | *.a) printf '%s\n' "$a" >> "$objects" ;;
    esac
done

# Defined global data (nm's types B, C, D, G, R, S, V and u) other than vtables, VTTs,
# construction vtables, type information and type names. An object nm cannot read stops the
# link: its data would otherwise be bound inside the library.
symbols=$list.nm
tr '\n' '\0' < "$objects" | xargs -0 -r "$nm_program" -g --defined-only -P > "$symbols"
awk 'NF >= 2 && $2 ~ /^[BCDGRSVu]$/ && $1 !~ /^_ZT[VTCIS]/ { print "  \"" $1 "\";" }' "$symbols" |
    sort -u > "$list"
# A plug-in is opened with its symbols kept to itself and looked up only for its C entry points,
# so its C++ functions, vtables and type information (from the object libraries it shares with
# its tests, built with default visibility) need not fill its dynamic symbols either.
if [ "$twins" = plugin ] && [ "$hiding" = ON ] && [ -z "$local_options" ]; then
    awk 'NF >= 2 && (($2 ~ /^[TWi]$/ && $1 ~ /^_Z/) || $1 ~ /^_ZT[VTCIS]/) { print "  \"" $1 "\";" }' "$symbols" |
        sort -u > "$list.local"
    if [ -s "$list.local" ]; then
        { echo "{ local:"; cat "$list.local"; echo "};"; } > "$symbols"
        mv "$symbols" "$list.local"
        local_options="-Wl,--version-script=$list.local"
    fi
fi
rm -f "$symbols"

if [ -s "$list" ]; then
    { echo "{"; cat "$list"; echo "};"; } > "$symbols"
    mv "$symbols" "$list"
    binding="-Wl,--dynamic-list=$list"
else
    # No data of its own: everything binds inside the library.
    binding="-Wl,-Bsymbolic"
fi
"$@" "$binding" $local_options

if [ -n "$twin" ]; then
    mkdir -p "$twins"
    rm -f "$twin"
    case $hiding in
        ON)
            if [ -n "$local_options" ]; then
                # The same command, its output in the twins' directory, nothing hidden; without
                # debugging information, which would double the tree (a debugger stepping from
                # a test into a library shows its code without lines).
                set -- "$@" "$binding" -Wl,--strip-debug
                for a in "$@"; do
                    shift
                    if [ "$a" = "$output" ]; then set -- "$@" "$twin"; else set -- "$@" "$a"; fi
                done
                "$@"
            else
                objcopy --strip-debug "$output" "$twin" 2> /dev/null || cp "$output" "$twin"
            fi
            ;;
    esac
fi
