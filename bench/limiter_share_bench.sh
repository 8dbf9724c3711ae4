#!/bin/sh
# How often the output limiter acts at the default synthesiser gain and 3 and 6 dB below it,
# with FluidR3, on the planetblupi songs and the dense song of make_dense_song.py.
#
# Usage: bench/limiter_share_bench.sh [BUILD_DIR] [MIDI FILE...]
set -eu
cd "$(dirname "$0")/.."
build=${1:-build}
[ $# -gt 0 ] && shift
. bench/lib.sh
build_tool limiter_share_bench_tool
if [ $# -eq 0 ]; then
  dense=$(mktemp --suffix=.mid)
  trap 'rm -f "$dense"' EXIT
  python3 bench/make_dense_song.py "$dense"
  set -- /usr/share/planetblupi/music/*.mid "$dense"
fi
SDL_AUDIODRIVER=dummy "$tool" "$font" "$@"
