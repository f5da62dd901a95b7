#!/usr/bin/env bash
# A private PipeWire for the tests, reached the way desktops reach it: through pipewire-pulse. It has
# its own XDG_RUNTIME_DIR, HOME, configuration and session bus, and WirePlumber finds no hardware (its
# ALSA, V4L2, libcamera and Bluetooth monitors are off), so a developer's own session is never touched.
#   pipewire_server.sh start DIR   starts it with runtime dir DIR and prints the env lines to export
#   pipewire_server.sh stop DIR    stops it
# Devices as with scripts/sound_server.sh: a null sink "mic" whose monitor is the default source, and a
# null sink "speaker" as the default sink. DIR/pulse/server.pid is pipewire-pulse, the process a test
# kills to make the sound server go away.
set -euo pipefail
cmd=${1:?start|stop}
dir=${2:?runtime dir}
pw="$dir/pipewire"

# Every process of the server sees only this folder; without a display it opens no X connection.
session=(env -u DISPLAY -u WAYLAND_DISPLAY -u PULSE_SERVER -u PIPEWIRE_REMOTE
  XDG_RUNTIME_DIR="$dir" HOME="$dir/home" XDG_CONFIG_HOME="$pw/config" XDG_STATE_HOME="$pw/state"
  XDG_DATA_HOME="$pw/data" DBUS_SESSION_BUS_ADDRESS="unix:path=$pw/bus" PIPEWIRE_RUNTIME_DIR="$dir")
pulse() { PULSE_SERVER="unix:$dir/pulse/native" "$@"; }
# Starts a daemon in its own session and notes its pid under DIR/pipewire/NAME.pid.
daemon() {
  local name=$1; shift
  "${session[@]}" setsid "$@" </dev/null >>"$pw/$name.log" 2>&1 &
  echo $! > "$pw/$name.pid"
}
wait_for() {  # what, then a command that succeeds once it is there
  local what=$1; shift
  for _ in $(seq 100); do "$@" >/dev/null 2>&1 && return 0; sleep 0.1; done
  echo "PipeWire did not start: no $what; the logs:" >&2
  tail -n 20 "$pw"/*.log >&2 || true
  return 1
}
stop_pid() {
  local file=$1 pid
  [ -f "$file" ] || return 0
  pid=$(cat "$file")
  kill "$pid" 2>/dev/null || true
  for _ in $(seq 50); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
  kill -9 "$pid" 2>/dev/null || true
  rm -f "$file"
}

case "$cmd" in
  start)
    mkdir -p "$dir/home" "$dir/pulse" "$pw/config/wireplumber/main.lua.d" \
      "$pw/config/wireplumber/bluetooth.lua.d" "$pw/state" "$pw/data"
    chmod 700 "$dir"
    # Read after the packaged 50-*-config.lua and before 90-enable-all.lua, which starts the monitors.
    cat > "$pw/config/wireplumber/main.lua.d/60-no-hardware.lua" <<'LUA'
alsa_monitor.enabled = false
v4l2_monitor.enabled = false
libcamera_monitor.enabled = false
LUA
    echo 'bluez_monitor.enabled = false' > "$pw/config/wireplumber/bluetooth.lua.d/60-no-hardware.lua"

    daemon bus dbus-daemon --session --nofork --nopidfile --address="unix:path=$pw/bus"
    wait_for "session bus" test -S "$pw/bus"
    daemon pipewire pipewire
    wait_for "pipewire socket" test -S "$dir/pipewire-0"
    daemon wireplumber wireplumber
    daemon pulse pipewire-pulse
    mv "$pw/pulse.pid" "$dir/pulse/server.pid"
    wait_for "pipewire-pulse" pulse pactl info
    # A PulseAudio answering here instead would make the PipeWire pass a second PulseAudio pass.
    pulse pactl info | grep -q '^Server Name: .*on PipeWire' || {
      echo "the server at $dir/pulse/native is not PipeWire:" >&2; pulse pactl info >&2; exit 1; }

    # pipewire-pulse makes a stand-in sink whenever there is none; like the PulseAudio server, this
    # one has only the devices named here, so a test can take them all away.
    pulse pactl unload-module module-always-sink
    pulse pactl load-module module-null-sink sink_name=mic rate=44100 channels=2 >/dev/null
    pulse pactl load-module module-null-sink sink_name=speaker rate=44100 channels=2 >/dev/null
    # The defaults live in WirePlumber's metadata, which is there only once WirePlumber has started.
    defaults_set() {
      pulse pactl set-default-sink speaker && pulse pactl set-default-source mic.monitor &&
        [ "$(pulse pactl get-default-sink)" = speaker ] && [ "$(pulse pactl get-default-source)" = mic.monitor ]
    }
    wait_for "default devices (WirePlumber)" defaults_set
    echo "XDG_RUNTIME_DIR=$dir"
    echo "PULSE_SERVER=unix:$dir/pulse/native"
    ;;
  stop)
    stop_pid "$dir/pulse/server.pid"
    stop_pid "$pw/wireplumber.pid"
    stop_pid "$pw/pipewire.pid"
    stop_pid "$pw/bus.pid"
    ;;
  *) echo "usage: $0 start|stop DIR" >&2; exit 2 ;;
esac
