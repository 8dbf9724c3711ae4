#!/bin/sh
# Our rendering against `fluidsynth -F`'s at the same gain, FluidR3, 44100 Hz, reverb and chorus
# on: the envelope correlation (envelope_check.py, goal at least 0.99) of each Planet Blupi song
# as written, and of the song with its events moved where fluidsynth's file player sends them
# (fluid_timed_midi.py): what the player's clock alone accounts for.
#
# Usage: bench/envelope_bench.sh [BUILD_DIR] [SONG NUMBERS...]   (default: 000 to 009)
# GAIN: fluidsynth's gain, matched to ours (default: the synthesiser's default gain, 0.12).
set -eu
cd "$(dirname "$0")/.."
build=${1:-build}
[ $# -gt 0 ] && shift
. bench/lib.sh
need_convert
make_work
GAIN=${GAIN:-0.12}
[ $# -gt 0 ] || set -- 000 001 002 003 004 005 006 007 008 009
printf "%-10s %12s %12s   (fluidsynth -g %s)\n" song "as written" "its timing" "$GAIN"
for n in "$@"; do
  song=$(blupi_songs "$n")
  [ -n "$song" ] || continue
  cp "$song" "$work/written.mid"
  /usr/bin/python3 bench/fluid_timed_midi.py "$song" "$work/timed.mid"
  rm -f "$work/written.wav" "$work/timed.wav"
  "$convert" -q -r 44100 -o "$work" --soundfont "$font" "$work/written.mid" "$work/timed.mid"
  fluidsynth -ni -R 1 -C 1 -g "$GAIN" -r 44100 -F "$work/theirs.wav" "$font" "$song" >/dev/null 2>&1
  written=$(python3 bench/envelope_check.py "$work/written.wav" "$work/theirs.wav" | awk '{print $2}')
  timed=$(python3 bench/envelope_check.py "$work/timed.wav" "$work/theirs.wav" | awk '{print $2}')
  printf "music%-5s %12s %12s\n" "$n" "$written" "$timed"
done
