#!/bin/sh
# The connector's run path through lumenta_host, side by side with the same work done directly
# (minimum wall time of 5 runs each):
#   child     a fake launcher that writes a 10^6-point, 10-signal transient CSDF file at full
#             speed (awk) and prints the simulator's markers: through lumenta_host (runner and
#             live reader) against the child run by itself; the reader's rate is the file's size
#             over the host's wall time
#   idle      the fake launcher keeps an empty analysis open for 5 s: lumenta_host's CPU time
#             over that time (the reader follows the idle file)
#   rc        the RC (1 ms) with 10^5 points through lumenta_host against
#             osprey --plugin voltaic on the same ".vlt"
#   rss       lumenta_host's peak resident memory on the RC of 10^3 points
# Usage: bench/host_run/host_run_bench.sh [child|idle|rc|rss ...] (all by default).
# OSPREY and LUMENTA_HOST name the programs (default build/bin/osprey and build/bin/lumenta_host).
#
# Measured on 2026-12-31, 15-core machine shared with other work (load 20 to 28), minimum of 5:
#   before the reader and the recorder were made allocation-free per value (first version):
#     child  direct 6.12 s, through lumenta_host 15.56 s (+154 %), 18 MB/s over the host's time
#   after:
#     child  direct 6.23 s, through lumenta_host 6.06 s (no measurable overhead: the reader keeps
#            up with the writer, 273 MB in the child's own time, 45 MB/s; the reader's own
#            ceiling is above that and not measured separately)
#     idle   6.26 s wall, 0.08 s CPU: 1.3 % of a core while the file is idle (5 s)
#     rc     100005 points: osprey 0.433 s, lumenta_host 0.500 s: 1.15x (1.11x in the first
#            series; the difference is the host's start, the plug-in and the 10^5-point record)
#     rss    lumenta_host peak resident 27.3 MB on the small RC
set -u
root=$(cd "$(dirname "$0")/../.." && pwd)
OSPREY=${OSPREY:-$root/build/bin/osprey}
LUMENTA_HOST=${LUMENTA_HOST:-$root/build/bin/lumenta_host}
dir=$(mktemp -d "${TMPDIR:-/tmp}/host_run_bench.XXXXXX")
trap 'rm -rf "$dir"' EXIT INT TERM
mkdir -p "$dir/plugin/LMSE/bin/l64" "$dir/config" "$dir/out"
printf '<project name="rc" output_dir="out"><document name="rc.SchDoc"/><output name="LMSENetlist" parameter1="Variable0=OUT"/></project>\n' > "$dir/rc.xml"

now() { date +%s.%N; }
# min_of_5 command...: the least wall time of five runs, in seconds.
min_of_5()
{
    best=
    for i in 1 2 3 4 5; do
        s=$(now); "$@" > /dev/null 2>&1; e=$(now)
        best=$(awk -v b="$best" -v s="$s" -v e="$e" 'BEGIN { t = e - s; if (b == "" || t < b) b = t; printf "%.3f", b }')
    done
    echo "$best"
}
run_host()
{
    "$LUMENTA_HOST" --plugin-folder "$dir/plugin" --config "$dir/config" --project "$dir/rc.xml" \
        --command RunSimulator --params "File1=$dir/out/rc.nti"
}
fake_child()
{
    # $1: points, $2: seconds of an idle analysis before the points
    rm -f "$dir/plugin/LMSE/bin/l64/osprey"
    cat > "$dir/plugin/LMSE/bin/l64/osprey" <<SCRIPT
#!/bin/sh
for a in "\$@"; do case "\$a" in csdf://*) csd=\${a#csdf://};; esac; done
printf 'Parsing netlists\\nStarting a transient run ...\\n\\n--------------------------------------------------------\\n'
awk -v n=$1 -v idle=$2 -v f="\$csd" 'BEGIN {
    printf "#H\\r\\nANALYSIS='"'"'transient'"'"' SERIAL='"'"'01234567'"'"'\\r\\nALLVALUES='"'"'NO'"'"' COMPLEXVALUES='"'"'NO'"'"' NODES='"'"'10'"'"'\\r\\nSWEEPVAR='"'"'time'"'"' SWEEPMODE='"'"'VAR_STEP'"'"' DGTLDATA='"'"'NO'"'"'\\r\\nXBEGIN='"'"'0'"'"' XEND='"'"'1'"'"'\\r\\nFORMAT='"'"'0 VOLTSorAMPS;EFLOAT : NODEorBRANCH;NODE'"'"'\\r\\n#N\\r\\n" > f
    for (s = 1; s <= 10; ++s) printf "'"'"'V(n%d)'"'"' \\r\\n", s > f
    printf "#U\\r\\n" > f
    for (s = 1; s <= 10; ++s) printf "'"'"'volts'"'"' \\r\\n", s > f
    fflush(f)
    if (idle > 0) system("sleep " idle)
    for (i = 0; i < n; ++i) {
        printf "#C %.15e 10\\r\\n", i / (n - 1) > f
        for (s = 1; s <= 10; ++s) printf "%.15e:%x %s", s * i / n, s, (s == 6 || s == 10) ? "\\r\\n" : "" > f
    }
    printf "#;\\r\\n" > f
}'
printf '**    Transient simulation completed    **\\n\\nSimulation: PASS\\n'
SCRIPT
    chmod +x "$dir/plugin/LMSE/bin/l64/osprey"
    : > "$dir/out/rc.nti"
}
direct_child() { "$dir/plugin/LMSE/bin/l64/osprey" --plugin voltaic "$dir/out/rc.vlt" -o "csdf://$dir/out/direct.csd"; }

bench_child()
{
    fake_child 1000000 0
    d=$(min_of_5 direct_child)
    h=$(min_of_5 run_host)
    size=$(stat -c %s "$dir/out/rc.csd")
    awk -v d="$d" -v h="$h" -v s="$size" 'BEGIN {
        printf "child   direct %.3f s, through lumenta_host %.3f s: overhead %.3f s (%.1f %%), reader %.0f MB/s (%d MB)\n",
               d, h, h - d, 100 * (h - d) / d, s / 1e6 / h, s / 1e6 }'
    rm -f "$dir/out/rc.csd" "$dir/out/direct.csd"
}

bench_idle()
{
    fake_child 10 5
    /usr/bin/time -f "%e %U %S" -o "$dir/idle.time" sh -c "$(command -v "$LUMENTA_HOST") --plugin-folder '$dir/plugin' --config '$dir/config' --project '$dir/rc.xml' --command RunSimulator --params 'File1=$dir/out/rc.nti'" > /dev/null 2>&1
    awk '{ printf "idle    %.2f s wall, %.3f s CPU: %.2f %% of a core while the file is idle\n", $1, $2 + $3, 100 * ($2 + $3) / $1 }' "$dir/idle.time"
}

rc_netlists()
{
    rm -f "$dir/plugin/LMSE/bin/l64/osprey"
    ln -s "$OSPREY" "$dir/plugin/LMSE/bin/l64/osprey"
    printf 'V1 IN 0 PULSE(0 5 0 1u 1u 10m 20m)\r\nR1 IN OUT 1k\r\nC1 OUT 0 1u\r\n' > "$dir/out/rc.nti"
    printf 'rc\r\n.INCLUDE "%s"\r\n.PUNCH TRAN V(OUT)\r\n.TRAN %s 5m 0 %s\r\n.END\r\n' "$dir/out/rc.nti" "$1" "$1" > "$dir/out/rc.vlt"
}
direct_rc() { (cd "$dir/out" && "$OSPREY" --plugin voltaic "$dir/out/rc.vlt" -o "csdf://$dir/out/direct.csd"); }

bench_rc()
{
    rc_netlists 50n
    d=$(min_of_5 direct_rc)
    h=$(min_of_5 run_host)
    points=$(grep -c '^#C' "$dir/out/rc.csd")
    awk -v d="$d" -v h="$h" -v p="$points" 'BEGIN { printf "rc      %d points: osprey %.3f s, lumenta_host %.3f s: %.2fx\n", p, d, h, h / d }'
}

bench_rss()
{
    rc_netlists 5u
    /usr/bin/time -f "%M" -o "$dir/rss.time" "$LUMENTA_HOST" --plugin-folder "$dir/plugin" --config "$dir/config" \
        --project "$dir/rc.xml" --command RunSimulator --params "File1=$dir/out/rc.nti" > /dev/null 2>&1
    awk '{ printf "rss     lumenta_host peak resident %.1f MB on the small RC\n", $1 / 1024 }' "$dir/rss.time"
}

[ $# -gt 0 ] || set -- child idle rc rss
echo "load $(cut -d' ' -f1 /proc/loadavg), $(nproc) processors"
for what in "$@"; do "bench_$what"; done
