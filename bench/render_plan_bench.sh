#!/bin/sh
# How the rendering of a long song scales with the cores: the parts that sonbrook-convert plans
# for each song (whole 80 s cycles of the effects, each with its pre-roll) and the speed-up
# they give on 2 to 32 cores when each part goes to the first renderer free (the plan, as
# render_plan_bench_tool computes it); then the measured speed-up of sonbrook-convert on one
# core against two (taskset), on the dense ten-minute song, fastest of RUNS runs (default 2).
#
# Usage: bench/render_plan_bench.sh [BUILD_DIR]
# Songs: the dense song of bench/make_dense_song.py at 30 and 10 minutes, and
# planetblupi-music-midi's songs 001, 003 and 006.
set -eu
cd "$(dirname "$0")/.."
build=${1:-build}
RUNS=${RUNS:-2}
. bench/lib.sh
build_tool render_plan_bench_tool sonbrook-convert
convert="$build/bin/sonbrook-convert"
make_work
python3 bench/make_dense_song.py "$work/dense-30min.mid" 900
python3 bench/make_dense_song.py "$work/dense.mid"
"$tool" "$work/dense-30min.mid" "$work/dense.mid" $(blupi_songs 001 003 006)

[ "$(nproc --all)" -ge 2 ] || { echo "one core: no measure of the speed-up"; exit 0; }
to_wav() {
  rm -rf "$work/out" && mkdir "$work/out"
  taskset -c "$1" "$convert" -q -o "$work/out" --soundfont "$font" "$work/dense.mid"
}
one="" two=""
i=0
while [ "$i" -lt "$RUNS" ]; do
  best=$one; time_run to_wav 0; one=$best
  best=$two; time_run to_wav 0,1; two=$best
  i=$((i + 1))
done
awk -v a="$one" -v b="$two" 'BEGIN {
  printf "dense.mid to WAV, FluidR3: 1 core %6.2f s   2 cores %6.2f s   speed-up %4.2fx\n", a / 1e6, b / 1e6, a / b }'
