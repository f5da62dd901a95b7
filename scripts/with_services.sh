#!/usr/bin/env bash
# Runs a command with what the tests need: the private sound server and an X server (Xvfb), both
# started for this run only and stopped afterwards, also when the command fails or is interrupted.
# Exports PULSE_SERVER, XDG_RUNTIME_DIR and DISPLAY to the command, and TERNWICK_SERVICES, the
# services that were started and answered: a test that needs one of them fails when it is named
# there and does not answer. Returns the command's exit code, or 125 when a service did not start
# (the command is then not run at all).
#
# Each service is a pair of functions, start_NAME and stop_NAME; start_NAME returns non-zero when
# the service did not come up and says why on standard error. `services` lists them in start order.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
rt=$(mktemp -d /tmp/ternwick-services.XXXXXX)
services=(sound x11)
started=()

start_sound() {
  # Into a file, not a pipe: the script's exit status must be seen.
  "$here/sound_server.sh" start "$rt" >"$rt/sound.env" || return 1
  local line
  while IFS= read -r line; do export "${line?}"; done <"$rt/sound.env"
  [ -n "${PULSE_SERVER:-}" ] || { echo "sound_server.sh printed no PULSE_SERVER" >&2; return 1; }
}
stop_sound() { "$here/sound_server.sh" stop "$rt" || true; }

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
# The shell of a desktop session: the tests' own files go to a home of their own.
export TERNWICK_SOUND_DIR="$rt"

"$@"
