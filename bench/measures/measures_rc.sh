#!/bin/sh
# The cost of measure statements in a transient, timed side by side with ngspice: an RC ladder
# of 100 sections (1 kOhm, 1 nF) driven by a 1 V pulse, stepped at a constant step to 10^5 or
# 10^6 points, with 0, 10 or 100 measures (max, avg, rms, area, eval and duration on the node
# voltages) and ngspice with the equivalent .meas lines.
# Usage: bench/measures/measures_rc.sh [build dir] [workdir]
#   (the launcher from <build dir>/bin, default ./build; ngspice when installed)
set -eu
build=${1:-build}
dir=${2:-$(mktemp -d)}
mkdir -p "$dir"

# ladder <points> <measures> <dialect: vlt|cir> <file>
ladder() {
    awk -v points="$1" -v measures="$2" -v dialect="$3" 'BEGIN {
        tstop = 1e-3
        step = tstop / points
        print "* rc ladder, " points " points, " measures " measures"
        print "v1 n0 0 pulse(0 1 0 1n 1n 0.5m 2m)"
        for (i = 1; i <= 100; i++) {
            printf "r%d n%d n%d 1k\n", i, i - 1, i
            printf "c%d n%d 0 1n\n", i, i
        }
        if (dialect == "vlt")
            printf ".tran %g %g stepctrl=const\n", step, tstop
        else
            printf ".tran %g %g 0 %g\n", step, tstop, step
        split("max avg rms area eval duration", kinds, " ")
        for (m = 0; m < measures; m++) {
            k = kinds[m % 6 + 1]
            node = "n" (m % 100 + 1)
            if (dialect == "vlt") {
                if (k == "eval")
                    printf ".measure m%d function=eval args={sig=v(%s)} trigger_on={at=0.5m}\n", m, node
                else if (k == "duration")
                    printf ".measure m%d function=duration trigger_on={sig=v(%s) val=0.1 event=rise} trigger_off={sig=v(%s) val=0.5 event=rise}\n", m, node, node
                else
                    printf ".measure m%d function=%s args={sig=v(%s)}\n", m, k, node
            } else {
                if (k == "eval")
                    printf ".meas tran m%d find v(%s) at=0.5m\n", m, node
                else if (k == "duration")
                    printf ".meas tran m%d trig v(%s) val=0.1 rise=1 targ v(%s) val=0.5 rise=1\n", m, node, node
                else if (k == "area")
                    printf ".meas tran m%d integ v(%s)\n", m, node
                else
                    printf ".meas tran m%d %s v(%s)\n", m, k, node
            }
        }
        print ".end"
    }' > "$4"
}

for points in 100000 1000000; do
    for measures in 0 10 100; do
        name=rc_${points}_${measures}
        ladder "$points" "$measures" vlt "$dir/$name.vlt"
        echo "== voltaic $points points, $measures measures"
        /usr/bin/time -f "%e s elapsed, %M KB" "$build/bin/osprey" --plugin voltaic \
            "$dir/$name.vlt" -o none > "$dir/$name.log" 2>&1 || tail -n 3 "$dir/$name.log"
        tail -n 1 "$dir/$name.log"
        if command -v ngspice > /dev/null; then
            ladder "$points" "$measures" cir "$dir/$name.cir"
            echo "== ngspice $points points, $measures measures"
            /usr/bin/time -f "%e s elapsed, %M KB" ngspice -b "$dir/$name.cir" \
                > "$dir/$name.ngspice.log" 2>&1 || true
            tail -n 1 "$dir/$name.ngspice.log"
        fi
    done
done
