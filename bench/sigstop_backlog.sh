#!/usr/bin/env bash
# How much audio the sound server hands a recording process at once after the process was stopped
# (SIGSTOP), and whether any of it was lost. Runs tests/media/capture_child (a recording through the
# real backend) on the private sound server, stops it for each given number of seconds, and prints
# for each stop: the largest jump of the position between two polls beyond the time between them
# (the backlog that arrived at once), the frames the ring dropped, and the recording's length
# against the wall-clock time it ran.
#   scripts/with_services.sh bench/sigstop_backlog.sh BUILD-DIR [SECONDS...]   (default 10 40 120)
set -euo pipefail
build=${1:?build dir}; shift
stops=("$@"); [ ${#stops[@]} -gt 0 ] || stops=(10 40 120)
here=$(cd "$(dirname "$0")/.." && pwd)
work=$(mktemp -d /tmp/ternwick-sigstop.XXXXXX)
trap 'rm -rf "$work"' EXIT
printf '%-8s %-14s %-14s %-12s %-12s\n' stop_s backlog_ms dropped_ms length_ms elapsed_ms
for s in "${stops[@]}"; do
  report=$work/report.$s
  "$build/tests/media/capture_child" "$here/templates/p1108s.wav" "$report" 200 300 &
  pid=$!
  sleep 3
  kill -STOP $pid
  sleep "$s"
  kill -CONT $pid
  sleep 5
  kill -INT $pid
  wait $pid
  awk -v s="$s" '
    $1 == "poll" { if (n++) { jump = ($3 - pos) - ($2 - t); if (jump > best) best = jump } t = $2; pos = $3 }
    $1 == "end" { printf "%-8s %-14d %-14d %-12d %-12d\n", s, best, $4 * 1000 / 11025, $3, $2 }
    $1 == "error" { print s, $0 }' "$report"
done
