#!/bin/sh
# The circuits of voltaic_dc_bench in ngspice, timed side by side: a k x k mesh of 1 kOhm with
# 1 V pads at its four corners and 1 kOhm to ground at its centre; an operating point of the
# 317 x 317 mesh (100489 nodes) and a 1000-point DC sweep of one pad on the 100 x 100 mesh.
# Usage: bench/dc/ngspice_dc.sh [workdir]   (needs ngspice; ".options klu" selects its KLU
# solver where it has one, and is ignored by versions without)
set -eu
dir=${1:-$(mktemp -d)}
mkdir -p "$dir"

mesh() { # k, analysis line, file
    awk -v k="$1" -v analysis="$2" 'BEGIN {
        print "* mesh " k "x" k
        for (i = 0; i < k; i++) for (j = 0; j < k; j++) {
            if (i + 1 < k) printf "rv%d_%d n%d_%d n%d_%d 1k\n", i, j, i, j, i + 1, j
            if (j + 1 < k) printf "rh%d_%d n%d_%d n%d_%d 1k\n", i, j, i, j, i, j + 1
        }
        printf "v1 n0_0 0 1\nv2 n0_%d 0 1\nv3 n%d_0 0 1\nv4 n%d_%d 0 1\n", k - 1, k - 1, k - 1, k - 1
        c = int(k / 2)
        printf "rload n%d_%d 0 1k\n", c, c
        print ".options klu"
        print analysis
        print ".end"
    }' > "$3"
}

mesh 317 ".op" "$dir/op.cir"
# Batch mode runs a DC sweep only with something to print: the centre node.
mesh 100 ".dc v1 0 0.999 0.001
.print dc v(n50_50)" "$dir/dc.cir"
for f in op dc; do
    echo "== ngspice $f"
    /usr/bin/time -f "%e s elapsed, %M KB" ngspice -b "$dir/$f.cir" > "$dir/$f.log" 2>&1 || true
    tail -n 1 "$dir/$f.log"
    grep -i -E "klu|error|warning" "$dir/$f.log" | head -n 3 || true
done
