#!/usr/bin/env bash
# The CPU a recording costs, in real time: tests/media/capture_child records from the private sound
# server for SECONDS (default 60) with the window's poll of once a second, once spooling the take to
# disk as the program does and once without; each is run RUNS times (default 3), interleaved. Prints
# the user+system CPU of each run and that figure scaled to an hour.
#   scripts/with_services.sh bench/record_cpu.sh BUILD-DIR [SECONDS] [RUNS]
set -euo pipefail
build=${1:?build dir}
seconds=${2:-60}
runs=${3:-3}
here=$(cd "$(dirname "$0")/.." && pwd)
work=$(mktemp -d /tmp/ternwick-record-cpu.XXXXXX)
trap 'rm -rf "$work"' EXIT
tick=$(getconf CLK_TCK)
printf '%-8s %-4s %-12s %-14s %-10s\n' spool run cpu_s cpu_s_per_hour length_ms
for run in $(seq "$runs"); do
  for spool in no yes; do
    rm -rf "$work/folder"; mkdir -p "$work/folder"
    extra=(); [ "$spool" = yes ] && extra=("$work/folder")
    "$build/tests/media/capture_child" "$here/templates/p1108s.wav" "$work/report" 1000 100 "${extra[@]}" 2>/dev/null &
    pid=$!
    sleep "$seconds"
    # utime and stime, fields 14 and 15 of /proc/PID/stat, in clock ticks; all threads included.
    read -r ut st < <(awk '{print $14, $15}' "/proc/$pid/stat")
    kill -INT $pid
    wait $pid
    awk -v s="$spool" -v r="$run" -v ut="$ut" -v st="$st" -v tick="$tick" -v secs="$seconds" '
      $1 == "end" { cpu = (ut + st) / tick; printf "%-8s %-4s %-12.2f %-14.1f %-10d\n", s, r, cpu, cpu * 3600 / secs, $3 }' "$work/report"
  done
done
