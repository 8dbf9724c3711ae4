#!/bin/sh
# End to end: `sonbrook-convert -f mp3` against `fluidsynth -F` followed by `lame`, with the
# same SoundFont, bit rate (128 kbps CBR) and quality (5), in one run. Sonbrook renders and
# encodes at once on two threads; the peers run one after the other, as a script would.
# Goal: time ratio at most 0.9.
#
# Usage: bench/convert_mp3_bench.sh [BUILD_DIR] [MIDI FILE...]
set -eu
cd "$(dirname "$0")/.."
build=${1:-build}
[ $# -gt 0 ] && shift
convert="$build/bin/sonbrook-convert"
font=/usr/share/sounds/sf2/FluidR3_GM.sf2
[ -x "$convert" ] || { echo "build first: $convert is missing" >&2; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
if [ $# -eq 0 ]; then
  python3 scripts/make-demo-song.py "$work/demo.mid"
  set -- "$work/demo.mid"
  for n in 003 006; do
    f=/usr/share/planetblupi/music/music$n.mid
    [ -f "$f" ] && set -- "$@" "$f"
  done
fi

seconds() {
  /usr/bin/time -f '%e' -o "$work/time" sh -c "$1" >/dev/null 2>&1
  cat "$work/time"
}

printf '%-16s %10s %14s %7s\n' file sonbrook "fluidsynth+lame" ratio
for midi in "$@"; do
  mkdir -p "$work/out"
  st=$(seconds "'$convert' -f mp3 --mp3-bitrate 128 -o '$work/out' --soundfont '$font' '$midi'")
  pt=$(seconds "fluidsynth -ni -R 1 -C 1 -r 44100 -F '$work/fs.wav' '$font' '$midi' && lame --quiet -b 128 -q 5 '$work/fs.wav' '$work/fs.mp3'")
  rm -rf "$work/out" "$work"/fs.*
  awk -v n="$(basename "$midi")" -v st="$st" -v pt="$pt" 'BEGIN { printf "%-16s %9.2fs %13.2fs %7.2f\n", n, st, pt, st / pt }'
done
