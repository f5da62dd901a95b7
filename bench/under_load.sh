#!/usr/bin/env bash
# Runs a command on each test sound server in turn (PulseAudio, then PipeWire) while stress-ng keeps
# every core this shell may use busy:
#   bench/under_load.sh build/bench/bench_dropouts 20
# Pinned (taskset -c 8-11 bench/under_load.sh ...), it loads only those cores: nproc counts them, and
# stress-ng, the sound servers and the command all share them.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
stress-ng --cpu "$(nproc)" --quiet &
stress=$!
trap 'kill "$stress" 2>/dev/null || true; wait "$stress" 2>/dev/null || true' EXIT
for server in pulseaudio pipewire; do
  echo "== $server, under stress-ng --cpu $(nproc)"
  TERNWICK_SOUND_SERVER=$server "$root/scripts/with_services.sh" "$@"
done
