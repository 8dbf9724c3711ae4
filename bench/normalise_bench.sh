#!/bin/sh
# Play with "Normaliser" on a long song: the time to the first sound beside the peak measure on
# one thread (goal: at most 0.6 of it) and the longest stall of the window's thread meanwhile
# (goal: at most 100 ms). The device is SDL's disk driver, which consumes audio in real time.
#
# Usage: bench/normalise_bench.sh [BUILD_DIR] [MIDI FILE...]
# Default: the longest song of planetblupi-music-midi, else a dense song made by
# bench/make_dense_song.py.
set -eu
cd "$(dirname "$0")/.."
build=${1:-build}
[ $# -gt 0 ] && shift
. bench/lib.sh
build_tool normalise_bench_tool
make_work
if [ $# -eq 0 ]; then
  set -- /usr/share/planetblupi/music/*.mid
  [ -f "$1" ] || { python3 bench/make_dense_song.py "$work/dense.mid" && set -- "$work/dense.mid"; }
fi
export SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE="$work/device.raw" DBUS_SESSION_BUS_ADDRESS=unix:path=/nonexistent
"$tool" /usr/share/sounds/sf2/TimGM6mb.sf2 "$@" 2>/dev/null
