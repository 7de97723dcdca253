#!/bin/sh
# Times ngspice (Debian's, run as a separate program) on the benchmark's sources: 1000 pulse,
# sine or PWL voltage sources, each across its own resistor, over 1e4 time points (10 periods
# of 1 us at 1 ns). Usage: ngspice_sources.sh pulse|sin|pwl
set -eu
kind=${1:-pulse}
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
net="$dir/sources.cir"
{
  echo "* $kind sources"
  i=0
  while [ $i -lt 1000 ]; do
    td=$(awk "BEGIN{print $i*1e-9}")
    case $kind in
      pulse) echo "v$i n$i 0 pulse(0 1 $td 10n 10n 400n 1u)" ;;
      sin) echo "v$i n$i 0 sin(0 1 1meg $td)" ;;
      pwl) pts=$(awk -v s=$i 'BEGIN{for(k=0;k<64;k++) printf "%g %g ", 1e-6*k/63, sin(0.37*k+s)}')
           echo "v$i n$i 0 pwl($pts) r=0" ;;
    esac
    echo "r$i n$i 0 1k"
    i=$((i+1))
  done
  echo ".tran 1n 10u 0 1n"
  echo ".end"
} > "$net"
/usr/bin/time -f "ngspice $kind: %e s elapsed, %M KB" ngspice -b -r "$dir/out.raw" "$net" > "$dir/log" 2>&1 || true
tail -1 "$dir/log"
