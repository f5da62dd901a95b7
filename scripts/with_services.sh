#!/usr/bin/env bash
# Runs a command with what the tests need: the private sound server, an X server (Xvfb) and a
# headless Wayland compositor (weston), all started for this run only and stopped afterwards, also
# when the command fails or is interrupted. Exports PULSE_SERVER, XDG_RUNTIME_DIR and DISPLAY to the
# command, TERNWICK_WAYLAND_DISPLAY (the compositor's socket, by its full path: not WAYLAND_DISPLAY,
# so that only a test that asks for Wayland gets it), and TERNWICK_SERVICES, the
# services that were started and answered: a test that needs one of them fails when it is named
# there and does not answer. Returns the command's exit code, or 125 when a service did not start
# (the command is then not run at all).
#
# Each service is a pair of functions, start_NAME and stop_NAME; start_NAME returns non-zero when
# the service did not come up and says why on standard error. `services` lists them in start order.
#
# TERNWICK_SOUND_SERVER picks the sound server: pulseaudio (the default) or pipewire (with
# pipewire-pulse). The command gets its start script as TERNWICK_SOUND_SERVER_SCRIPT, for tests that
# start a server of their own.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
case "${TERNWICK_SOUND_SERVER:=pulseaudio}" in
  pulseaudio) server_script="$here/sound_server.sh" ;;
  pipewire) server_script="$here/pipewire_server.sh" ;;
  *) echo "TERNWICK_SOUND_SERVER: pulseaudio or pipewire, not '$TERNWICK_SOUND_SERVER'" >&2; exit 2 ;;
esac
export TERNWICK_SOUND_SERVER TERNWICK_SOUND_SERVER_SCRIPT="$server_script"
rt=$(mktemp -d /tmp/ternwick-services.XXXXXX)
services=(sound x11 wayland)
started=()

start_sound() {
  # Into a file, not a pipe: the script's exit status must be seen.
  "$server_script" start "$rt" >"$rt/sound.env" || return 1
  local line
  while IFS= read -r line; do export "${line?}"; done <"$rt/sound.env"
  [ -n "${PULSE_SERVER:-}" ] || { echo "$(basename "$server_script") printed no PULSE_SERVER" >&2; return 1; }
}
stop_sound() { "$server_script" stop "$rt" || true; }

xvfb_pid=""
start_x11() {
  command -v Xvfb >/dev/null || { echo "Xvfb is not installed (scripts/deps.sh --test)" >&2; return 1; }
  # Xvfb picks a free display itself and writes its number to fd 3.
  Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp -noreset 3>"$rt/display" </dev/null >"$rt/xvfb.log" 2>&1 &
  xvfb_pid=$!
  for _ in $(seq 100); do
    [ -s "$rt/display" ] && break
    kill -0 "$xvfb_pid" 2>/dev/null || break
    sleep 0.1
  done
  if [ ! -s "$rt/display" ]; then
    echo "Xvfb did not start; its output:" >&2
    cat "$rt/xvfb.log" >&2
    return 1
  fi
  export DISPLAY=":$(head -n1 "$rt/display")"
}
stop_x11() {
  if [ -n "$xvfb_pid" ]; then kill "$xvfb_pid" 2>/dev/null || true; wait "$xvfb_pid" 2>/dev/null || true; fi
}

weston_pid=""
start_wayland() {
  command -v weston >/dev/null || { echo "weston is not installed (scripts/deps.sh --test)" >&2; return 1; }
  # A runtime folder of its own: weston puts its socket and lock there. Pixman draws, so a
  # screenshot shows what a client drew; --debug lets weston-screenshooter take one.
  local dir="$rt/wayland"
  mkdir -m 700 "$dir"
  env -u DISPLAY -u WAYLAND_DISPLAY XDG_RUNTIME_DIR="$dir" weston --backend=headless-backend.so --use-pixman \
    --width=1024 --height=768 --socket=wayland-ternwick --idle-time=0 --debug \
    </dev/null >"$rt/weston.log" 2>&1 &
  weston_pid=$!
  for _ in $(seq 100); do
    [ -S "$dir/wayland-ternwick" ] && break
    kill -0 "$weston_pid" 2>/dev/null || break
    sleep 0.1
  done
  if [ ! -S "$dir/wayland-ternwick" ]; then
    echo "weston did not start; its output:" >&2
    cat "$rt/weston.log" >&2
    return 1
  fi
  export TERNWICK_WAYLAND_DISPLAY="$dir/wayland-ternwick"
}
stop_wayland() {
  if [ -n "$weston_pid" ]; then kill "$weston_pid" 2>/dev/null || true; wait "$weston_pid" 2>/dev/null || true; fi
}

cleanup() {
  local i
  for ((i = ${#started[@]} - 1; i >= 0; i--)); do "stop_${started[i]}"; done
  rm -rf "$rt"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

for service in "${services[@]}"; do
  # Marked as started first, so that a half-started service is stopped too.
  started+=("$service")
  if ! "start_$service"; then
    echo "with_services.sh: the $service service did not start; no test was run" >&2
    exit 125
  fi
done
export TERNWICK_SERVICES="${started[*]}"

"$@"
