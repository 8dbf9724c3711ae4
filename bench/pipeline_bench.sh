#!/bin/sh
# Times the audio pipeline beside its peers on one 3-minute 44.1 kHz stereo WAV
# file, in one run, and prints the time ratios (pipeline / peer):
#   WAV to MP3      against lame, same bit rate, quality and stereo mode (goal <= 1.05)
#   WAV to Ogg      against oggenc, quality mode (-q) and managed mode (goal <= 1.05)
#   stereo to mono  real-time factor (goal >= 500)
#   IMA and Microsoft ADPCM WAV to PCM WAV  real-time factor (goal >= 200)
#   MPEG Layer-3 in WAV to PCM WAV  against mpg123 on the same file (goal <= 1.0);
#     the file is made with ffmpeg, and the line is skipped without it
#   the same on a 30-minute file, by the pipeline alone and converted by
#     sonbrook-convert (one decoder per conversion, and the program's start-up),
#     against mpg123 -q -w (goal <= 1.0); LONG=0 skips them
# Each job runs RUNS times (default 3) alternately with its peer; the fastest
# run of each counts, since absolute times on a shared machine are noise.
#
# Usage: bench/pipeline_bench.sh [BUILD_DIR]   (default build)
set -eu
cd "$(dirname "$0")/.."
BUILD=${1:-build}
RUNS=${RUNS:-3}
for tool in sox lame oggenc; do
  command -v "$tool" >/dev/null || { echo "pipeline_bench: $tool is missing (scripts/install-deps.sh)" >&2; exit 1; }
done
build=$BUILD
. bench/lib.sh
build_tool pipeline_bench_tool sonbrook-convert
TOOL=$tool
CONVERT="$BUILD/bin/sonbrook-convert"

WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT
IN=$WORK/in.wav
# Music-like material: a chord that moves, with some noise, different per channel.
sox -n -r 44100 -c 2 -b 16 "$IN" synth 180 sine 110-880 sine 165-660 pinknoise \
  tremolo 3 40 remix 1,3v0.3 2,3v0.3 gain -n -3

echo "pipeline bench: 180 s of 44.1 kHz stereo, fastest of $RUNS runs"
compare "WAV to MP3 128 kbit/s, q5, stereo" 1.05 -- \
  "$TOOL" mp3 "$IN" "$WORK/a.mp3" 128 5 -- \
  lame --silent -b 128 -q 5 -m s "$IN" "$WORK/b.mp3"
compare "WAV to Ogg, quality 0.2" 1.05 -- \
  "$TOOL" ogg-quality "$IN" "$WORK/a.ogg" 0.2 -- \
  oggenc -Q -q 2 -o "$WORK/b.ogg" "$IN"
compare "WAV to Ogg, managed 64/128/192" 1.05 -- \
  "$TOOL" ogg-managed "$IN" "$WORK/c.ogg" 128 64 192 -- \
  oggenc -Q --managed -b 128 -m 64 -M 192 -o "$WORK/d.ogg" "$IN"

best=""
i=0
while [ "$i" -lt "$RUNS" ]; do time_run "$TOOL" mono "$IN" "$WORK/mono.wav"; i=$((i + 1)); done
awk -v a="$best" 'BEGIN { f = 180 / (a / 1e6); printf "%-34s pipeline %7.3f s   %6.0f x real time  (goal >= 500) %s\n",
  "stereo to mono WAV", a / 1e6, f, (f >= 500 ? "ok" : "MISSED") }'

# Compressed WAV files of the same audio, decoded to a PCM WAV file.
sox "$IN" -e ima-adpcm "$WORK/ima.wav"
sox "$IN" -e ms-adpcm "$WORK/ms.wav"
for kind in ima ms; do
  best=""
  i=0
  while [ "$i" -lt "$RUNS" ]; do time_run "$TOOL" pcm "$WORK/$kind.wav" "$WORK/$kind.pcm.wav"; i=$((i + 1)); done
  awk -v a="$best" -v k="$kind" 'BEGIN { f = 180 / (a / 1e6); printf "%-34s pipeline %7.3f s   %6.0f x real time  (goal >= 200) %s\n",
    toupper(k) " ADPCM WAV to PCM WAV", a / 1e6, f, (f >= 200 ? "ok" : "MISSED") }'
done
if command -v ffmpeg >/dev/null && command -v mpg123 >/dev/null; then
  ffmpeg -v error -y -i "$IN" -c:a libmp3lame -b:a 128k "$WORK/mp3.wav"
  compare "MPEG Layer-3 in WAV to PCM WAV" 1.0 -- \
    "$TOOL" pcm "$WORK/mp3.wav" "$WORK/mp3.pcm.wav" -- \
    mpg123 -q -w "$WORK/mp3.mpg123.wav" "$WORK/mp3.wav"
  if [ "${LONG:-1}" != 0 ]; then
    # Ten copies of the 3-minute music, encoded as one 30-minute stream.
    for i in 1 2 3 4 5 6 7 8 9 10; do echo "file '$IN'"; done > "$WORK/list.txt"
    ffmpeg -v error -y -f concat -safe 0 -i "$WORK/list.txt" -c:a libmp3lame -b:a 128k "$WORK/long.wav"
    compare "MPEG Layer-3 in WAV, 30 min, pipeline" 1.0 -- \
      "$TOOL" pcm "$WORK/long.wav" "$WORK/long.pcm.wav" -- \
      mpg123 -q -w "$WORK/long.mpg123.wav" "$WORK/long.wav"
    mkdir -p "$WORK/converted"
    # sonbrook-convert never replaces a file: each run removes the last one's output first.
    convert_long() {
      rm -f "$WORK/converted/long.wav"
      "$CONVERT" -q -f wav -o "$WORK/converted" "$WORK/long.wav"
    }
    compare "MPEG Layer-3 in WAV, 30 min, sonbrook-convert" 1.0 -- \
      convert_long -- \
      mpg123 -q -w "$WORK/long.mpg123.wav" "$WORK/long.wav"
  fi
else
  echo "MPEG Layer-3 in WAV: skipped (needs ffmpeg and mpg123)"
fi
