#!/bin/sh
# The player: time from pressing Play to the first non-silent sample handed to the device
# (goals: at most 400 ms with FluidR3 on a dense 16-channel file, at most 150 ms with
# TimGM6mb), processor use of the whole program while a file plays (goal: under 25 % of one
# core with FluidR3 for a typical song) and while idle with the window open (goal: under 1 %).
# The device is SDL's disk driver, which consumes audio in real time.
#
# Usage: bench/player_bench.sh [BUILD_DIR] [MIDI FILE...]
# Default files: three songs of planetblupi-music-midi.
set -eu
cd "$(dirname "$0")/.."
build=${1:-build}
[ $# -gt 0 ] && shift
. bench/lib.sh
build_tool player_bench_tool
[ $# -eq 0 ] && set -- $(blupi_songs 001 003 006)

make_work
export SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE="$work/device.raw" DBUS_SESSION_BUS_ADDRESS=unix:path=/nonexistent
for font in /usr/share/sounds/sf2/TimGM6mb.sf2 /usr/share/sounds/sf2/FluidR3_GM.sf2; do
  echo "== $(basename "$font")"
  "$tool" "$font" "$@" 2>/dev/null
done
