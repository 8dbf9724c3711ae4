#!/bin/sh
# Times the FLAC and Opus writers of the pipeline beside the reference encoders on the same
# PCM, in one run, and prints the time ratios (pipeline / peer), goal <= 1.0 each:
#   WAV to FLAC, level 5           against flac -5
#   WAV to Opus, 128 kbit/s (VBR)  against opusenc --bitrate 128
# The PCM is rendered music: the first MUSIC_SECONDS (default 180) of a Planet Blupi song rendered
# by sonbrook-convert at 48000 Hz stereo through the small General MIDI font. Each job runs
# RUNS times (default 3) alternately with its peer; the fastest run of each counts.
#
# Usage: bench/flac_opus_bench.sh [BUILD_DIR]   (default build)
set -eu
cd "$(dirname "$0")/.."
. bench/lib.sh
BUILD=${1:-build}
RUNS=${RUNS:-3}
SECONDS_OF_MUSIC=${MUSIC_SECONDS:-180}
SONG=/usr/share/planetblupi/music/music004.mid
FONT=/usr/share/sounds/sf2/TimGM6mb.sf2
for tool in sox flac opusenc; do
  command -v "$tool" >/dev/null || { echo "flac_opus_bench: $tool is missing (scripts/install-deps.sh)" >&2; exit 1; }
done
[ -f "$SONG" ] && [ -f "$FONT" ] || { echo "flac_opus_bench: $SONG or $FONT is missing" >&2; exit 1; }
cmake --build "$BUILD" --target pipeline_bench_tool sonbrook-convert -j2 >/dev/null
TOOL=$(find "$BUILD" -name pipeline_bench_tool -type f -perm -u+x | head -n 1)
CONVERT=$(find "$BUILD" -name sonbrook-convert -type f -perm -u+x | head -n 1)

WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT
"$CONVERT" -q -r 48000 --soundfont "$FONT" -o "$WORK" "$SONG"
IN=$WORK/in.wav
sox "$WORK/music004.wav" "$IN" trim 0 "$SECONDS_OF_MUSIC"

echo "flac/opus bench: $SECONDS_OF_MUSIC s of rendered music, 48 kHz stereo, fastest of $RUNS runs"
compare "WAV to FLAC, level 5" 1.0 -- \
  "$TOOL" flac "$IN" "$WORK/a.flac" 5 -- \
  flac -5 -s -f -o "$WORK/b.flac" "$IN"
compare "WAV to Opus, 128 kbit/s" 1.0 -- \
  "$TOOL" opus "$IN" "$WORK/a.opus" 128 -- \
  opusenc --quiet --bitrate 128 "$IN" "$WORK/b.opus"
