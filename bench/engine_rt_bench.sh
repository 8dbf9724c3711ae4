#!/bin/sh
# The engine's real-time figures, with the full General MIDI font:
#  - the mixer's longest block (goal: under a quarter of the 23 ms block period) on a
#    program-switching song and on the densest songs of planetblupi-music-midi;
#  - the time from BASS_ChannelPlay to the first non-silent sample handed to the device
#    (goals: 400 ms with the full font on a dense 16-channel song, 150 ms with TimGM6mb);
#  - a looping one-tick song (goal: faster than real time);
#  - how long real songs sound after their last event;
#  - the program-switching song converted to WAV against `fluidsynth -F` (goal: ratio <= 0.85,
#    fastest of RUNS runs each).
#
# Usage: bench/engine_rt_bench.sh [BUILD_DIR]
set -eu
cd "$(dirname "$0")/.."
build=${1:-build}
RUNS=${RUNS:-3}
. bench/lib.sh
build_tool engine_rt_bench_tool sonbrook-convert
convert="$build/bin/sonbrook-convert"

make_work
"$tool" switching "$work/switching.mid"
set -- "$work/switching.mid" $(blupi_songs 001 003 006)

echo "Mixer blocks (1024 frames at 44100 Hz)"
for midi in "$@"; do "$tool" blocks "$font" "$midi"; done
echo
echo "First sound"
for midi in "$@"; do SDL_AUDIODRIVER=dummy "$tool" first-sound "$font" "$midi"; done
small=/usr/share/sounds/sf2/TimGM6mb.sf2
[ -f "$small" ] && [ $# -gt 1 ] && echo "with $(basename "$small"):" && SDL_AUDIODRIVER=dummy "$tool" first-sound "$small" "$2"
echo
"$tool" loop "$font"
echo
echo "Tails"
"$tool" tail "$font" /usr/share/planetblupi/music/music0[0-1][0-9].mid 2>/dev/null || true
echo

# Fastest wall time of a command, in microseconds, in $best.
time_run() {
  start=$(date +%s%N)
  "$@" >/dev/null 2>&1
  end=$(date +%s%N)
  t=$(( (end - start) / 1000 ))
  if [ -z "$best" ] || [ "$t" -lt "$best" ]; then best=$t; fi
}
ours="" peer=""
i=0
while [ "$i" -lt "$RUNS" ]; do
  mkdir -p "$work/out"
  best=$ours; time_run "$convert" -o "$work/out" --soundfont "$font" "$work/switching.mid"; ours=$best
  best=$peer; time_run fluidsynth -ni -R 1 -C 1 -r 44100 -F "$work/fs.wav" "$font" "$work/switching.mid"; peer=$best
  rm -rf "$work/out" "$work/fs.wav"
  i=$((i + 1))
done
awk -v a="$ours" -v b="$peer" 'BEGIN { r = a / b; printf "program-switching song to WAV: sonbrook %.2f s, fluidsynth -F %.2f s, ratio %.2f (goal <= 0.85) %s\n",
  a / 1e6, b / 1e6, r, (r <= 0.85 ? "ok" : "MISSED") }'
