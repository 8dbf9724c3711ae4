#!/bin/sh
# The saturation test and the automatic level (target 99 %) on real files with FluidR3:
# the maximum level per channel before, the synthesiser volume the automatic level chose,
# and the maximum level after. Readings are what is written, after the limiter, except where
# the synthesiser overloads: those read 100 % until its volume is lowered.
#
# Usage: bench/level_bench.sh [BUILD_DIR] [MIDI FILE...]
# Default files: three songs of planetblupi-music-midi.
set -eu
cd "$(dirname "$0")/.."
build=${1:-build}
[ $# -gt 0 ] && shift
tool="$build/bin/level_bench_tool"
[ -x "$tool" ] || { echo "build first: $tool is missing" >&2; exit 1; }
if [ $# -eq 0 ]; then
  for n in 001 003 006; do
    f=/usr/share/planetblupi/music/music$n.mid
    [ -f "$f" ] && set -- "$@" "$f"
  done
fi
SDL_AUDIODRIVER=dummy DBUS_SESSION_BUS_ADDRESS=unix:path=/nonexistent \
  "$tool" /usr/share/sounds/sf2/FluidR3_GM.sf2 "$@" 2>/dev/null
