#!/usr/bin/env bash
# A take after an idle source, against the sound server's own recorder started by the same press.
#   scripts/with_services.sh bench/idle_source.sh BUILD-DIR [RUNS] [HOLD-SECONDS...]
#   TERNWICK_SOUND_SERVER=pipewire scripts/with_services.sh bench/idle_source.sh BUILD-DIR ...
# A null sink "idle" of its own, with nothing kept running in it, is the microphone: on PulseAudio
# module-suspend-on-idle (one second) suspends it, on PipeWire the session manager's suspend of
# idle nodes (five seconds). Each run waits IDLE seconds (default 7) with nothing on its monitor,
# then starts tests/media/capture_child (the device on the pulse backend, recording the template's
# format), parecord and, on PipeWire, pw-record at the same moment, stops them all together HOLD
# seconds later (default 1 and 3) and prints the seconds each file or take holds. FEED=tone plays
# a steady tone into the sink throughout (the sink then runs, but renders in its long idle blocks
# until a recording asks for less); FEED=none (default) leaves it silent and suspended.
set -euo pipefail
build=${1:?build dir}
runs=${2:-3}
shift $(($# >= 2 ? 2 : $#))
holds=("$@")
[ ${#holds[@]} -gt 0 ] || holds=(1 3)
idle=${IDLE:-7}
feed=${FEED:-none}
. "$(dirname "$0")/lib_feed.sh" idle-source

pactl load-module module-null-sink sink_name=idle rate=44100 channels=2 >/dev/null
[ "$server" = pulseaudio ] && pactl load-module module-suspend-on-idle timeout=1 >/dev/null
if [ "$feed" = tone ]; then
  python3 - "$work/tone.wav" <<'PY'
import math, struct, sys, wave
with wave.open(sys.argv[1], "wb") as w:
    w.setnchannels(2); w.setsampwidth(2); w.setframerate(44100)
    one = b"".join(struct.pack("<hh", v, v) for v in (int(8000 * math.sin(2 * math.pi * 440 * i / 44100)) for i in range(44100)))
    for _ in range(600):
        w.writeframes(one)
PY
  paplay --device=idle "$work/tone.wav" &
  feeder=$!
fi

seconds_in() {  # a wave file's length in seconds, 0 when it holds nothing or is not there
  python3 -c "import sys, wave
try:
    w = wave.open(sys.argv[1]); print(f'{w.getnframes() / w.getframerate():.3f}')
except Exception:
    print('0.000')" "$1"
}

printf '%-10s %-5s %-4s %-8s %-10s %-10s %-10s %-14s\n' server hold run span_s ternwick_s parecord_s pw-record_s source_at_press
for hold in "${holds[@]}"; do
  for run in $(seq "$runs"); do
    sleep "$idle"
    state=$(pactl list short sources | awk '$2 == "idle.monitor" { print $NF }')
    rm -f "$work"/*.out "$work/report"
    start=$(date +%s.%N)
    PULSE_SOURCE=idle.monitor "$build/tests/media/capture_child" "$here/templates/p1108s.wav" "$work/report" 0 100 \
      2>"$work/child.err" &
    pids=($!)
    parecord --device=idle.monitor --rate=11025 --channels=2 --format=u8 --file-format=wav "$work/parecord.out" &
    pids+=($!)
    if [ "$server" = pipewire ]; then
      pw-record --target=idle --rate=11025 --channels=2 --format=u8 "$work/pw-record.out" &
      pids+=($!)
    fi
    sleep "$hold"
    kill -INT "${pids[@]}"
    stop=$(date +%s.%N)
    wait "${pids[@]}" || true
    # The take's length in frames of the template's 11025 Hz, from capture_child's "end" line.
    take=$(awk '$1 == "end" { printf "%.3f", $6 / 11025 }' "$work/report")
    pw=-; [ "$server" = pipewire ] && pw=$(seconds_in "$work/pw-record.out")
    printf '%-10s %-5s %-4s %-8.3f %-10s %-10s %-10s %-14s\n' "$server" "$hold" "$run" "$(echo "$stop - $start" | bc)" \
      "${take:-error}" "$(seconds_in "$work/parecord.out")" "$pw" "$state"
  done
done
