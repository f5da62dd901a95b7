#!/usr/bin/env bash
# Where a take starts and ends, against parecord started and stopped by the same presses.
#   scripts/with_services.sh bench/take_edges.sh BUILD-DIR [RUNS] [HOLD-SECONDS]
#   TERNWICK_SOUND_SERVER=pipewire scripts/with_services.sh bench/take_edges.sh BUILD-DIR ...
# Clicks are played into the test server's "mic" throughout, at gaps that never repeat within a
# take (150 ms and 7 ms more each, from one to the next), so the clicks a recording holds tell
# which stretch of the feed it is. Each run starts tests/media/capture_child (the device on the
# pulse backend, recording the template's 11025 Hz 8-bit stereo) and parecord in the same format
# at the same moment, stops both together HOLD seconds later (default 3), and finds the take's
# clicks in parecord's file: the take's first frame against parecord's, and its last against
# parecord's last, in ms (positive: later than parecord). span_ms is the wall time between the
# presses; take_ms and parecord_ms what each holds. WARM=1 makes the measured take the process's
# second, as a second press in the program (connected to the server already). On PipeWire the
# reference is pw-record, since parecord there keeps half a take or less.
set -euo pipefail
build=${1:?build dir}
runs=${2:-5}
hold=${3:-3}
. "$(dirname "$0")/lib_feed.sh" take-edges

python3 - "$work/clicks.wav" <<'PY'
import struct, sys, wave
rate = 44100
frames = bytearray(4 * rate * 600)  # ten minutes of silence, 16-bit stereo
at, gap = rate // 2, 150
while at + rate < len(frames) // 4:
    for i in range(88):  # a 2 ms click
        struct.pack_into("<hh", frames, 4 * (at + i), 30000, 30000)
    at += gap * rate // 1000
    gap = 150 + (gap - 150 + 7) % 400
with wave.open(sys.argv[1], "wb") as w:
    w.setnchannels(2); w.setsampwidth(2); w.setframerate(rate); w.writeframes(bytes(frames))
PY
paplay --device=mic "$work/clicks.wav" &
feeder=$!
sleep 1

edges() {  # take.wav parecord.wav: "<start ms> <end ms> <take ms> <parecord ms>" or "error"
  python3 - "$1" "$2" <<'PY'
import sys, wave
def clicks(path):
    w = wave.open(path)
    data = w.readframes(w.getnframes())
    found, last = [], -1000
    for i in range(0, len(data), 2):
        if abs(data[i] - 128) > 40 and i // 2 - last > 200:
            found.append(i // 2)
        if abs(data[i] - 128) > 40:
            last = i // 2
    return found, w.getnframes(), w.getframerate()
try:
    take, nt, rate = clicks(sys.argv[1])
    pa, np_, _ = clicks(sys.argv[2])
    best, offset = 0, None
    for b in pa:
        d = b - take[0]
        hits = sum(1 for a in take if any(abs(a + d - x) <= 3 for x in pa))
        if hits > best:
            best, offset = hits, d
    if offset is None or best < len(take) - 1:
        raise ValueError("no match")
    ms = lambda f: f * 1000 / rate
    print(f"{ms(offset):.1f} {ms(offset + nt - np_):.1f} {ms(nt):.1f} {ms(np_):.1f}")
except Exception:
    print("error error error error")
PY
}

printf '%-10s %-4s %-8s %-9s %-9s %-9s %-11s\n' server run span_ms start_ms end_ms take_ms parecord_ms
for run in $(seq "$runs"); do
  rm -f "$work"/take.wav "$work"/parecord.wav "$work/report"
  start=$(date +%s%N)
  env PULSE_SOURCE=mic.monitor CAPTURE_CHILD_SAVE="$work/take.wav" ${WARM:+CAPTURE_CHILD_WARM=1} \
    "$build/tests/media/capture_child" "$here/templates/p1108s.wav" "$work/report" 0 100 2>"$work/child.err" &
  child=$!
  if [ -n "${WARM:-}" ]; then
    for _ in $(seq 200); do grep -q ready "$work/report" 2>/dev/null && break; sleep 0.05; done
    start=$(date +%s%N)
    kill -USR1 "$child"
  fi
  if [ "$server" = pipewire ]; then
    # PipeWire's pulse server gives parecord half a take or less: its own recorder is the one to
    # stand beside.
    pw-record --target=mic --rate=11025 --channels=2 --format=u8 "$work/parecord.wav" &
  else
    parecord --device=mic.monitor --rate=11025 --channels=2 --format=u8 --file-format=wav "$work/parecord.wav" &
  fi
  rec=$!
  sleep "$hold"
  kill -INT "$child" "$rec"
  stop=$(date +%s%N)
  wait "$child" "$rec" || true
  read -r s e t p < <(edges "$work/take.wav" "$work/parecord.wav")
  printf '%-10s %-4s %-8s %-9s %-9s %-9s %-11s\n' "$server" "$run" $(((stop - start) / 1000000)) "$s" "$e" "$t" "$p"
  sleep 0.5
done
