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
. bench/lib.sh
build_tool level_bench_tool
[ $# -eq 0 ] && set -- $(blupi_songs 001 003 006)
SDL_AUDIODRIVER=dummy DBUS_SESSION_BUS_ADDRESS=unix:path=/nonexistent \
  "$tool" "$font" "$@" 2>/dev/null
