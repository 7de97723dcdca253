#!/usr/bin/env bash
# Writes ce_amplifier_ngspice.txt: ngspice's operating point and gain of ce_amplifier.vlt, the
# reference of the amplifier test (ngspice run as a separate program, its code not used).
# ngspice's k/q differs from ours: at 26.99152 C (with tnom there too) its thermal voltage is
# ours at 27 C. Its default tolerances stop its Newton iteration some 1e-5 V short of the
# solution, so they are tightened until its answer no longer moves. Run by hand after changing
# the netlist, and review the difference.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
deck=$(mktemp)
trap 'rm -f "$deck"' EXIT
{
  head -n 1 "$here/ce_amplifier.vlt"
  grep -v '^\.' "$here/ce_amplifier.vlt" | tail -n +2 | grep -v '^$'
  grep -i '^\.model' "$here/ce_amplifier.vlt" | sed 's/tnom=27/tnom=26.99152/'
  cat <<'DECK'
.options temp=26.99152 tnom=26.99152 reltol=1e-9 vntol=1e-12 abstol=1e-18
.control
set numdgt=12
op
print v(b) v(c) v(e) v(out)
ac dec 5 1 1g
print vdb(out)
.endc
.end
DECK
} >"$deck"
ngspice -b "$deck" 2>/dev/null | awk '
  /^v\([a-z]+\) = / { n = $1; gsub(/v\(|\)/, "", n); print "v", n, $3; next }
  /^[0-9]+\t/ { print "ac", $2, $3 }
' >"$here/ce_amplifier_ngspice.txt"
