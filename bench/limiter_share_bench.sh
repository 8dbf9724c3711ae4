#!/bin/sh
# How often the output limiter acts at the default synthesiser gain and at other candidate
# gains, with FluidR3, on the planetblupi songs and the dense song of make_dense_song.py; the
# default should keep every song at or under GOAL percent of the blocks.
#
# Usage: bench/limiter_share_bench.sh [BUILD_DIR] [MIDI FILE...]
#   GAINS (comma-separated; default 0.4 and 0.2 to 0.1), GOAL (default 1) and
#   FONT (default FluidR3) may be set in the environment.
set -eu
cd "$(dirname "$0")/.."
build=${1:-build}
[ $# -gt 0 ] && shift
. bench/lib.sh
build_tool limiter_share_bench_tool
if [ $# -eq 0 ]; then
  make_work
  dense=$work/dense_song.mid
  python3 bench/make_dense_song.py "$dense"
  set -- /usr/share/planetblupi/music/*.mid "$dense"
fi
SDL_AUDIODRIVER=dummy "$tool" "${FONT:-$font}" "${GOAL:-1}" "${GAINS:-0.4,0.2,0.18,0.16,0.15,0.14,0.13,0.125,0.12,0.1}" "$@"
