# Shared by the program benchmarks (bench/*/..._bench.sh): runs one netlist through the program
# and its SPICE twin through ngspice -b (Debian's, as a separate program), and prints one line
# per run with the wall time, the points, the Newton iterations per point, the phases each
# program reports and the machine's load when the run started. Sourced, not run.
#
#   . bench/support/program_bench.sh
#   bench_init                     # scratch directory in $BENCH_DIR, the program in $OSPREY
#   run_osprey label net.vlt [args...]
#   run_ngspice label net.cir
#   device_per_iteration log       # seconds of device time per Newton iteration of a run
#   device_per_stage log n         # prints it per stage of an n-stage circuit
#   device_marginal write case noun one two N...
#                                  # one more device per stage: its device time per iteration
#
# OSPREY (default build/bin/osprey beside the script's tree) and BENCH_KEEP=1 (keep the
# scratch directory) may be set from outside.

bench_init()
{
    root=$(cd "$(dirname "$0")/../.." && pwd)
    OSPREY=${OSPREY:-$root/build/bin/osprey}
    BENCH_DIR=$(mktemp -d "${TMPDIR:-/tmp}/osprey_bench.XXXXXX")
    if [ "${BENCH_KEEP:-0}" = 1 ]; then
        echo "scratch: $BENCH_DIR"
    else
        trap 'rm -rf "$BENCH_DIR"' EXIT INT TERM
    fi
    [ -x "$OSPREY" ] || { echo "no program at $OSPREY (build first, or set OSPREY)" >&2; exit 2; }
}

bench_load() { cut -d' ' -f1 /proc/loadavg; }

bench_now() { date +%s.%N; }

# Seconds of a "wall(hhh:mm:ss.mmm)" field of the program's profile line named $1 in log $2
# (the last such line: the phase summary at the end of the run).
osprey_wall()
{
    grep "^$1  cpu(" "$2" | tail -1 | sed 's/.*wall(\([0-9]*\):\([0-9]*\):\([0-9.]*\)).*/\1 \2 \3/' |
        awk '{ printf "%.3f", $1 * 3600 + $2 * 60 + $3 }'
}

# run_osprey label netlist [program arguments...]: the program with its statistics; the
# outputs are those the arguments ask for (-o none by default).
run_osprey()
{
    label=$1
    net=$2
    shift 2
    [ $# -gt 0 ] || set -- -o none
    log="$BENCH_DIR/$label.osprey.log"
    load=$(bench_load)
    start=$(bench_now)
    (cd "$BENCH_DIR" && "$OSPREY" --plugin voltaic "$net" --stats "$@" > "$log" 2>&1)
    code=$?
    end=$(bench_now)
    points=$(grep -m1 "# of accepted time points" "$log" | awk '{ print $NF }')
    rejected=$(grep -m1 "# of rejected time points" "$log" | awk '{ print $NF }')
    iters=$(grep -m1 "# of newton iterations" "$log" | awk '{ print $NF }')
    awk -v l="$label" -v c="$code" -v s="$start" -v e="$end" -v p="${points:-0}" -v r="${rejected:-0}" \
        -v i="${iters:-0}" -v ld="$load" \
        -v parse="$(osprey_wall Parser "$log")" -v expand="$(osprey_wall Expansion "$log")" \
        -v setup="$(osprey_wall Setup "$log")" -v an="$(osprey_wall Analyses "$log")" \
        -v op="$(osprey_wall 'Tran: TranOP' "$log")" -v out="$(osprey_wall 'Solver: Output' "$log")" \
        -v ev="$(osprey_wall 'Solver: Eval' "$log")" -v lj="$(osprey_wall 'Solver: Load jac' "$log")" \
        -v lr="$(osprey_wall 'Solver: Load rhs' "$log")" -v so="$(osprey_wall 'Solver: Solve' "$log")" \
        'BEGIN {
            w = e - s
            printf "%-28s osprey  exit %d  wall %8.3f s  parse %7.3f  expand %7.3f  setup %7.3f", l, c, w, parse, expand, setup
            printf "  analyses %8.3f  op %7.3f", an, op
            printf "  points %7d (+%d rejected)  iter/point %5.2f", p, r, (p > 0 ? i / p : 0)
            printf "  eval %7.3f  load %7.3f  solve %7.3f  output %7.3f (%4.1f%%)", ev, lj + lr, so, out, (an > 0 ? 100 * out / an : 0)
            printf "  load-avg %s\n", ld
        }'
    [ "$code" = 0 ] || tail -20 "$log" >&2
}

# run_ngspice label netlist: ngspice -b with its own statistics (".options acct" in the deck).
run_ngspice()
{
    label=$1
    net=$2
    log="$BENCH_DIR/$label.ngspice.log"
    load=$(bench_load)
    start=$(bench_now)
    (cd "$BENCH_DIR" && ngspice -b -r "$label.raw" "$net" > "$log" 2>&1)
    code=$?
    end=$(bench_now)
    field() { grep -m1 "^$1 = " "$log" | awk '{ print $NF }'; }
    awk -v l="$label" -v c="$code" -v s="$start" -v e="$end" -v p="$(field 'Accepted timepoints')" \
        -v r="$(field 'Rejected timepoints')" -v i="$(field 'Transient iterations')" -v ld="$load" \
        -v an="$(field 'Total analysis time (seconds)')" -v tl="$(field 'Transient load time')" \
        -v tf="$(field 'Transient factor time')" -v ts="$(field 'Transient solve time')" \
        -v tt="$(field 'Transient analysis time')" -v lo="$(field 'Netlist loading time')" \
        'BEGIN {
            w = e - s
            printf "%-28s ngspice exit %d  wall %8.3f s  deck %7.3f  analyses %8.3f  tran %7.3f", l, c, w, lo, an, tt
            printf "  points %7d (+%d rejected)  iter/point %5.2f", p, r, (p > 0 ? i / p : 0)
            printf "  load %7.3f  factor+solve %7.3f  load-avg %s\n", tl, tf + ts, ld
        }'
    [ "$code" = 0 ] || tail -20 "$log" >&2
}

# Device time per Newton iteration of the line run_osprey or run_ngspice printed in log $1: ours
# is "eval" plus "load" (device evaluation and the loading of its entries), ngspice's its load
# time (its devices' evaluation and stamping together).
device_per_iteration()
{
    awk '{
        for (k = 1; k <= NF; ++k) {
            if ($k == "points") p = $(k + 1)
            if ($k == "iter/point") ip = $(k + 1)
            if ($k == "eval") ev = $(k + 1)
            if ($k == "load") ld = $(k + 1)
        }
        t = index($0, " osprey ") > 0 ? ev + ld : ld
        printf "%.9g", t / (p * ip)
    }' "$1"
}

# device_per_stage log n: prints the iterations, the device time and the device time per stage
# and iteration of the run whose line run_osprey or run_ngspice printed in log, for a circuit of
# n stages.
device_per_stage()
{
    awk -v n="$2" -v t="$(device_per_iteration "$1")" '{
        for (k = 1; k <= NF; ++k) {
            if ($k == "points") p = $(k + 1)
            if ($k == "iter/point") ip = $(k + 1)
        }
        it = p * ip
        prog = index($0, " osprey ") > 0 ? "osprey" : "ngspice"
        printf "    %s: %d iterations, device time %.3f s, %.1f ns per stage and iteration\n", prog, it, t * it, 1e9 * t / n
    }' "$1"
}

# device_marginal write case noun one two N...: the cost of one more device per stage. For each
# N, "write N <case>N<one> one" and "write N <case>N<two> two" write two netlists (base.vlt and
# base.cir in $BENCH_DIR) that differ only in <two> having one more <noun> per stage (the same
# matrix, steps and iterations); both run through both programs, and per program the device
# time per iteration of the second less that of the first, per stage, is printed.
device_marginal()
{
    write=$1
    kind=$2
    noun=$3
    one=$4
    two=$5
    shift 5
    for n in "$@"; do
        for el in "$one" "$two"; do
            "$write" "$n" "$kind$n$el" "$el"
            run_osprey "$kind $n $el" "$kind$n$el.vlt" -o csdf | tee "$BENCH_DIR/o$el"
            run_ngspice "$kind $n $el" "$kind$n$el.cir" | tee "$BENCH_DIR/n$el"
        done
        for prog in o n; do
            awk -v a="$(device_per_iteration "$BENCH_DIR/$prog$one")" -v b="$(device_per_iteration "$BENCH_DIR/$prog$two")" \
                -v n="$n" -v noun="$noun" -v name="$([ $prog = o ] && echo osprey || echo ngspice)" 'BEGIN {
                printf "    %s: one more %s costs %.1f ns per iteration (device time per iteration %.3f ms -> %.3f ms)\n",
                    name, noun, 1e9 * (b - a) / n, 1e3 * a, 1e3 * b
            }'
        done
    done
}

# rc_mesh k file trailer: a k x k RC mesh (1 kOhm between neighbours, 1 pF from each node to
# ground) driven through 1 kOhm at its corner by a pulse, then the trailer (its "\n" are line
# ends): the analysis, outputs and .END.
rc_mesh()
{
    awk -v k="$1" -v vlt="$2" -v trailer="$3" 'BEGIN {
        print "RC mesh " k " x " k > vlt
        print "V1 in 0 PULSE(0 1 0 1n 1n 50n 100n)\nRS in m0_0 1k" > vlt
        for (i = 0; i < k; ++i) for (j = 0; j < k; ++j) {
            printf "C%d_%d m%d_%d 0 1p\n", i, j, i, j > vlt
            if (i + 1 < k) printf "RV%d_%d m%d_%d m%d_%d 1k\n", i, j, i, j, i + 1, j > vlt
            if (j + 1 < k) printf "RH%d_%d m%d_%d m%d_%d 1k\n", i, j, i, j, i, j + 1 > vlt
        }
        printf "%s", trailer > vlt
    }'
}
