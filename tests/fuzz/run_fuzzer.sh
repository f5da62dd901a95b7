#!/usr/bin/env bash
# Runs the wave-file fuzzer the two ways the tests need:
#   run_fuzzer.sh corpus FUZZER SEEDS WORK   every seed once
#   run_fuzzer.sh run    FUZZER SEEDS WORK   fuzzing for TERNWICK_FUZZ_SECONDS (default 60)
# A crash, a leak, an input that takes over 5 s or a process over 2 GiB fails it; the input that
# did it is left in WORK/artifacts/ (the seeds folder is never written to).
set -euo pipefail
mode=${1:?corpus|run}
fuzzer=${2:?fuzzer}
seeds=${3:?seed folder}
work=${4:?work folder}
mkdir -p "$work/artifacts" "$work/corpus"
limits=(-timeout=5 -rss_limit_mb=2048 -malloc_limit_mb=2048 -detect_leaks=1 -artifact_prefix="$work/artifacts/")
rc=0
case "$mode" in
  corpus) "$fuzzer" "${limits[@]}" -runs=0 "$seeds" || rc=$? ;;
  run)
    seconds=${TERNWICK_FUZZ_SECONDS:-60}
    # New inputs go to WORK/corpus, which later runs start from, with the seeds read alongside.
    "$fuzzer" "${limits[@]}" -max_total_time="$seconds" -print_final_stats=1 "$work/corpus" "$seeds" || rc=$?
    ;;
  *) echo "usage: $0 corpus|run FUZZER SEEDS WORK" >&2; exit 2 ;;
esac
if [ $rc -ne 0 ]; then
  echo "the wave-file fuzzer failed (exit $rc); the input that did it:" >&2
  ls -t "$work/artifacts" | head -n 5 | sed "s|^|  $work/artifacts/|" >&2
  echo "repeat one with: $fuzzer $work/artifacts/NAME" >&2
fi
exit $rc
