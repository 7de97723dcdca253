#!/bin/sh
# Linker launcher of the test and benchmark programs: runs the link command it is given ("$@",
# after the libraries' directory in $1 and the twins' directory in $2) with each of our
# libraries replaced by its twin where one exists.
#
# The libraries leave out of their dynamic symbols the exports no deliverable binds to
# (cmake/link_shared_object.sh), and the tests call many of them. Beside such a library the
# launcher of its link leaves a twin with every export in the twins' directory (tests/lib of
# the run-time tree), which these programs link and, their search path naming that directory
# first, load.
set -eu
libraries=$1
twins=$2
shift 2

for a in "$@"; do
    shift
    case $a in
        *.so)
            case $a in
                /*) path=$a ;;
                *) path=$PWD/$a ;;
            esac
            if [ "$(dirname "$path")" = "$libraries" ] && [ -f "$twins/$(basename "$path")" ]; then
                a=$twins/$(basename "$path")
            fi
            ;;
    esac
    set -- "$@" "$a"
done
exec "$@"
