#!/usr/bin/env bash
# A private PulseAudio server for the tests: its own XDG_RUNTIME_DIR, no default script, and only
# the modules we name, so a developer's own sound server is never touched.
#   sound_server.sh start DIR   starts it with runtime dir DIR and prints the env lines to export
#   sound_server.sh stop DIR    stops it
# Devices: a null sink "mic" whose monitor is the default source (the tests feed it a signal with
# paplay), and a null sink "speaker" as the default sink (the tests listen on its monitor).
set -euo pipefail
cmd=${1:?start|stop}
dir=${2:?runtime dir}
case "$cmd" in
  start)
    mkdir -p "$dir/pulse" "$dir/home"
    chmod 700 "$dir"
    cat > "$dir/pulse/default.pa" <<PA
load-module module-native-protocol-unix auth-anonymous=1 socket=$dir/pulse/native
load-module module-null-sink sink_name=mic rate=44100 channels=2
load-module module-null-sink sink_name=speaker rate=44100 channels=2
set-default-sink speaker
set-default-source mic.monitor
PA
    # A fresh HOME keeps the server from reading a user's cookie or configuration.
    XDG_RUNTIME_DIR="$dir" HOME="$dir/home" PULSE_STATE_PATH="$dir/pulse" \
      setsid pulseaudio -n --daemonize=no --exit-idle-time=-1 --disallow-exit=no \
        --use-pid-file=no --system=no --realtime=no --high-priority=no \
        --log-target=file:"$dir/pulse/server.log" -F "$dir/pulse/default.pa" \
        </dev/null >"$dir/pulse/server.out" 2>&1 &
    server=$!
    echo "$server" > "$dir/pulse/server.pid"
    for _ in $(seq 100); do
      [ -S "$dir/pulse/native" ] && PULSE_SERVER="unix:$dir/pulse/native" pactl info >/dev/null 2>&1 && break
      kill -0 "$server" 2>/dev/null || break  # it has exited: no use waiting
      sleep 0.1
    done
    PULSE_SERVER="unix:$dir/pulse/native" pactl info >/dev/null 2>&1 || {
      echo "the sound server (pulseaudio) did not start; what it said:" >&2
      cat "$dir/pulse/server.out" "$dir/pulse/server.log" 2>/dev/null | sed 's/^/  /' >&2
      command -v pulseaudio >/dev/null || echo "  pulseaudio is not installed (scripts/deps.sh --test)" >&2
      exit 1; }
    # An idle null sink renders in two-second blocks, so its monitor would start delivering up to two
    # seconds late. A silent low-latency stream into each sink keeps them running like a sound card.
    keepalive=()
    for sink in mic speaker; do
      PULSE_SERVER="unix:$dir/pulse/native" setsid pacat --playback --raw --format=s16le --rate=44100 \
        --channels=2 --latency-msec=10 --device="$sink" --client-name="keepalive-$sink" \
        </dev/zero >/dev/null 2>"$dir/pulse/keepalive-$sink.log" &
      keepalive+=($!)
    done
    sleep 2.2  # the block the sinks were in when the silence arrived
    for pid in "${keepalive[@]}"; do
      kill -0 "$pid" 2>/dev/null || {
        echo "the sound server's sinks cannot be kept running (pacat exited):" >&2
        cat "$dir"/pulse/keepalive-*.log >&2; exit 1; }
    done
    echo "XDG_RUNTIME_DIR=$dir"
    echo "PULSE_SERVER=unix:$dir/pulse/native"
    ;;
  stop)
    if [ -f "$dir/pulse/server.pid" ]; then
      pid=$(cat "$dir/pulse/server.pid")
      kill "$pid" 2>/dev/null || true
      for _ in $(seq 50); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
      kill -9 "$pid" 2>/dev/null || true
      rm -f "$dir/pulse/server.pid"
    fi
    ;;
  *) echo "usage: $0 start|stop DIR" >&2; exit 2 ;;
esac
