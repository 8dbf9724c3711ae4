#!/bin/sh
# Times sonbrook-convert with a loudness target (--loudness -16) beside a plain conversion of
# the same song, in one run, and prints the time ratio (loudness / plain, goal <= 1.10) for
# each output format in FORMATS (default "wav mp3"). The song is the first MUSIC_SECONDS
# (default 120) of a Planet Blupi song, cut by mido, rendered through the small General MIDI
# font (FONT names another, such as $font). The two run RUNS times (default 5) alternately;
# the fastest run of each counts.
#
# Usage: bench/loudness_bench.sh [BUILD_DIR]   (default build)
set -eu
cd "$(dirname "$0")/.."
build=${1:-build}
. bench/lib.sh
need_convert
make_work
RUNS=${RUNS:-5}
SONG=$(blupi_songs 004)
FONT=${FONT:-/usr/share/sounds/sf2/TimGM6mb.sf2}
[ -n "$SONG" ] && [ -f "$FONT" ] || { echo "loudness_bench: needs planetblupi-music-midi and $FONT" >&2; exit 1; }
/usr/bin/python3 tests/cli/song_tools.py excerpt "$SONG" "${MUSIC_SECONDS:-120}" "$work/song.mid"

# sonbrook-convert never replaces a file: each run writes into an empty folder.
convert_to() {
  rm -rf "$work/out" && mkdir "$work/out"
  "$convert" -q --soundfont "$FONT" -o "$work/out" -f "$@" "$work/song.mid"
}

for format in ${FORMATS:-wav mp3}; do
  plain="" loud=""
  i=0
  while [ "$i" -lt "$RUNS" ]; do
    best=$plain; time_run convert_to "$format"; plain=$best
    best=$loud; time_run convert_to "$format" --loudness -16; loud=$best
    i=$((i + 1))
  done
  awk -v a="$loud" -v b="$plain" -v s="${MUSIC_SECONDS:-120}" -v f="$format" 'BEGIN {
    r = a / b; printf "%s s of music to %-4s --loudness -16 %6.3f s   plain %6.3f s   ratio %5.3f  (goal <= 1.10) %s\n",
      s, f, a / 1e6, b / 1e6, r, (r <= 1.10 ? "ok" : "MISSED") }'
done
