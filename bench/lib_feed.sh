# What the benches that play a feed into the test server share, sourced by them after their
# arguments are read:   . "$(dirname "$0")/lib_feed.sh" NAME
# Sets server (pulseaudio or pipewire), here (the source tree) and work (a scratch folder
# /tmp/ternwick-NAME.XXXXXX), and on exit stops the process whose id the bench puts in feeder and
# removes work.
server=${TERNWICK_SOUND_SERVER:-pulseaudio}
here=$(cd "$(dirname "$0")/.." && pwd)
work=$(mktemp -d "/tmp/ternwick-$1.XXXXXX")
feeder=""
cleanup() {
  [ -n "$feeder" ] && kill "$feeder" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
