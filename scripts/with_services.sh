#!/usr/bin/env bash
# Runs a command with what the tests need: the private sound server and an X server (Xvfb), both
# started for this run only and stopped afterwards, also when the command fails or is interrupted.
# Exports PULSE_SERVER, XDG_RUNTIME_DIR and DISPLAY to the command; returns its exit code.
# TERNWICK_SOUND_SERVER picks the server: pulseaudio (the default) or pipewire (with pipewire-pulse).
# The command gets its start script as TERNWICK_SOUND_SERVER_SCRIPT, for tests that start their own.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
case "${TERNWICK_SOUND_SERVER:=pulseaudio}" in
  pulseaudio) server_script="$here/sound_server.sh" ;;
  pipewire) server_script="$here/pipewire_server.sh" ;;
  *) echo "TERNWICK_SOUND_SERVER: pulseaudio or pipewire, not '$TERNWICK_SOUND_SERVER'" >&2; exit 2 ;;
esac
export TERNWICK_SOUND_SERVER TERNWICK_SOUND_SERVER_SCRIPT="$server_script"
rt=$(mktemp -d /tmp/ternwick-services.XXXXXX)
xvfb_pid=""
cleanup() {
  "$server_script" stop "$rt" || true
  if [ -n "$xvfb_pid" ]; then kill "$xvfb_pid" 2>/dev/null || true; wait "$xvfb_pid" 2>/dev/null || true; fi
  rm -rf "$rt"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

while IFS= read -r line; do export "$line"; done < <("$server_script" start "$rt")

# Xvfb picks a free display itself and writes its number to fd 3.
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp -noreset 3>"$rt/display" </dev/null >"$rt/xvfb.log" 2>&1 &
xvfb_pid=$!
for _ in $(seq 100); do [ -s "$rt/display" ] && break; sleep 0.1; done
[ -s "$rt/display" ] || { echo "Xvfb did not start:" >&2; cat "$rt/xvfb.log" >&2; exit 1; }
export DISPLAY=":$(head -n1 "$rt/display")"
# The shell of a desktop session: the tests' own files go to a home of their own.
export TERNWICK_SOUND_DIR="$rt"

"$@"
