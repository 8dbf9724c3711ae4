#!/bin/sh
# A whole collection to MP3 (128 kbps): `sonbrook-convert -j 2 --tree` against its peer, a loop of
# `fluidsynth -F` then `lame` on each file run by `xargs -P 2`, over the same NUL-separated list
# and with the same font (FluidR3), one right after the other. Prints both times and
# sonbrook-convert's time / the peer's. Goal: at most 0.6.
# The collection (bench/make_collection.py): the songs of planetblupi-music-midi, COUNT generated
# songs of 8 to 40 seconds, and 8 files that no converter can read.
# Our MP3 writer encodes at LAME quality 5, so the peer's lame runs at -q 5 too.
# Absolute times on a shared machine are noise; the ratio is the figure.
#
# Usage: bench/collection_bench.sh [BUILD_DIR] [COUNT]   (default: build, 290)
set -eu
cd "$(dirname "$0")/.."
build=${1:-build}
count=${2:-290}
. bench/lib.sh
need_convert
make_work
python3 bench/make_collection.py "$work/midi" "$count" 8 40
(cd "$work/midi" && find . -type f -print0 | sort -z) >"$work/list"
files=$(tr -cd '\0' <"$work/list" | wc -c)

now() { date +%s.%N; }

# Every input fails or converts; a failure (the unreadable files) is not the benchmark's.
mkdir "$work/sonbrook"
start=$(now)
(cd "$work/midi" && "$OLDPWD/$convert" -q -j 2 -f mp3 --mp3-bitrate 128 --soundfont "$font" --tree . \
  -o "$work/sonbrook" --report "$work/report.jsonl" -0 --files-from "$work/list") || true
sonbrook=$(awk -v a="$start" -v b="$(now)" 'BEGIN { print b - a }')

# The peer: one fluidsynth and one lame a file, two files at once, each into a scratch folder.
mkdir "$work/peer"
start=$(now)
(cd "$work/midi" && xargs -0 -P 2 -n 1 sh -c '
  scratch=$(mktemp -d)
  fluidsynth -ni -R 1 -C 1 -r 44100 -F "$scratch/a.wav" "$0" "$2" >/dev/null 2>&1 &&
    lame --quiet -b 128 -q 5 "$scratch/a.wav" "$1/$(printf %s "$2" | tr / _).mp3" 2>/dev/null
  rm -rf "$scratch"' "$font" "$work/peer" <"$work/list") || true
peer=$(awk -v a="$start" -v b="$(now)" 'BEGIN { print b - a }')

ours=$(find "$work/sonbrook" -name '*.mp3' | wc -l)
theirs=$(find "$work/peer" -name '*.mp3' | wc -l)
echo "collection: $files files ($(grep -c '"status":"converted"' "$work/report.jsonl") converted by sonbrook-convert, $(grep -c '"status":"failed"' "$work/report.jsonl") failed)"
echo "MP3 files written: sonbrook-convert $ours, peer $theirs"
awk -v s="$sonbrook" -v p="$peer" 'BEGIN {
  printf "sonbrook-convert -j 2: %.1fs; fluidsynth -F + lame -q 5 through xargs -P 2: %.1fs; ratio %.2f (goal: at most 0.6)\n", s, p, s / p }'
