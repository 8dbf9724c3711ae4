#!/bin/sh
# MIDI to MP3 (128 kbps) through sonbrook-convert beside its peer, a script running
# `fluidsynth -F` then `lame -b 128` (lame's own default quality) on each file in turn, with the
# same files and the same font (FluidR3), in one run. Prints:
#  - each file alone: sonbrook-convert's time / the peer's time for that file. Goal: at most 0.5.
#  - the batch: `sonbrook-convert -j 2` on all files / the peer's time for all files in turn.
#    Goal: at most 0.5.
# Our MP3 writer encodes at LAME quality 5; `lame -b 128` at its default, 3. The like-for-like
# figure (lame -q 5) is printed too.
#
# Usage: bench/convert_batch_bench.sh [BUILD_DIR] [MIDI FILE...]
# Default files: eight songs of planetblupi-music-midi (ten to twenty minutes each).
set -eu
cd "$(dirname "$0")/.."
build=${1:-build}
[ $# -gt 0 ] && shift
. bench/lib.sh
need_convert
if [ $# -eq 0 ]; then
  for n in 002 003 004 005 006 007 008 009; do set -- "$@" /usr/share/planetblupi/music/music$n.mid; done
fi
make_work
fluid=$(fluidsynth_to "$work/fs.wav")

# Prints the seconds a command takes.
seconds() {
  measure "$@"
  cut -d' ' -f1 "$work/time"
}

printf '%-16s %9s %9s %7s %12s %7s\n' file sonbrook peer ratio "peer -q 5" ratio
total_peer=0
total_peer5=0
for midi in "$@"; do
  mkdir -p "$work/out"
  st=$(seconds "$convert" -q -j 1 -f mp3 --mp3-bitrate 128 -o "$work/out" --soundfont "$font" "$midi")
  pt=$(seconds sh -c "$fluid \"\$1\" && lame --quiet -b 128 $work/fs.wav $work/fs.mp3" sh "$midi")
  p5=$(seconds sh -c "$fluid \"\$1\" && lame --quiet -b 128 -q 5 $work/fs.wav $work/fs.mp3" sh "$midi")
  rm -rf "$work/out" "$work"/fs.*
  total_peer=$(awk -v a="$total_peer" -v b="$pt" 'BEGIN { print a + b }')
  total_peer5=$(awk -v a="$total_peer5" -v b="$p5" 'BEGIN { print a + b }')
  awk -v n="$(basename "$midi")" -v st="$st" -v pt="$pt" -v p5="$p5" 'BEGIN {
    printf "%-16s %8.2fs %8.2fs %7.2f %11.2fs %7.2f\n", n, st, pt, st / pt, p5, st / p5 }'
done

mkdir -p "$work/out"
bt=$(seconds "$convert" -q -j 2 -f mp3 --mp3-bitrate 128 -o "$work/out" --soundfont "$font" "$@")
echo
awk -v n="$#" -v bt="$bt" -v pt="$total_peer" -v p5="$total_peer5" 'BEGIN {
  printf "batch of %d, -j 2: %.2fs; peer in turn %.2fs, ratio %.2f; peer -q 5 %.2fs, ratio %.2f\n", n, bt, pt, bt / pt, p5, bt / p5 }'
