#!/bin/sh
# Memory and opening time of large MIDI files. Generates dense, playable files of the given
# sizes in MiB (bench/make_big_midi.py; default 16 and 63.5, the reader refuses more than 64)
# and runs bench/engine/song_open_bench_tool on each with FluidR3: a length probe as the file
# list makes it, then a render stream and a level stream of the same file (one shared song),
# 10 s decoded from each and a seek to the middle. Prints per file:
#  - opening times of the probe and of the render stream (wall and processor time; on a busy
#    machine the processor time is the figure). Goal: a 16 MiB file opens in under a second.
#  - peak memory beyond the font's share, as a multiple of the file's size. The font's share is
#    the same tool's peak on the smallest file of the same shape (same programs and notes).
#    Goal: at most 8.
# With CONVERT=1 it also converts the first file to WAV with sonbrook-convert (minutes) and
# prints that peak the same way.
#
# Usage: bench/song_memory_bench.sh [BUILD_DIR] [SIZE_MIB...]
set -eu
cd "$(dirname "$0")/.."
build=${1:-build}
[ $# -gt 0 ] && shift
[ $# -eq 0 ] && set -- 16 63.5
. bench/lib.sh
build_tool song_open_bench_tool sonbrook-convert
convert="$build/bin/sonbrook-convert"

make_work
field() { echo "$1" | tr ' ' '\n' | sed -n "s/^$2=//p"; }

python3 bench/make_big_midi.py 0 "$work/small.mid"
base=$(field "$("$tool" "$font" "$work/small.mid")" peak_kib)
echo "font's share (peak on the smallest file): $((base / 1024)) MiB"
printf '%-9s %9s %10s %12s %10s %12s %9s %9s %8s\n' size length "probe ms" "probe cpu" "open ms" "open cpu" "seek ms" "peak MiB" "x size"
first=""
for mib in "$@"; do
  midi="$work/big$mib.mid"
  python3 bench/make_big_midi.py "$mib" "$midi"
  [ -z "$first" ] && first=$midi
  bytes=$(stat -c %s "$midi")
  r=$("$tool" "$font" "$midi")
  awk -v mib="$mib" -v b="$bytes" -v base="$base" -v len="$(field "$r" length_s)" -v pm="$(field "$r" probe_ms)" \
      -v pc="$(field "$r" probe_cpu_ms)" -v om="$(field "$r" render_open_ms)" -v oc="$(field "$r" render_open_cpu_ms)" \
      -v sk="$(field "$r" seek_ms)" -v peak="$(field "$r" peak_kib)" 'BEGIN {
    printf "%-9s %8.0fs %10d %12d %10d %12d %9d %9.1f %8.2f\n", mib " MiB", len, pm, pc, om, oc, sk, peak / 1024,
      (peak - base) * 1024 / b }'
done

if [ "${CONVERT:-0}" = 1 ]; then
  mkdir -p "$work/out"
  /usr/bin/time -f '%e %M' -o "$work/time" "$convert" -o "$work/out" --soundfont "$font" "$work/small.mid" >/dev/null
  read -r _ smallpeak _ < "$work/time"
  rm -f "$work/out"/*
  /usr/bin/time -f '%e %M' -o "$work/time" "$convert" -o "$work/out" --soundfont "$font" "$first" >/dev/null
  read -r secs peak _ < "$work/time"
  awk -v s="$secs" -v p="$peak" -v base="$smallpeak" -v b="$(stat -c %s "$first")" 'BEGIN {
    printf "sonbrook-convert to WAV: %.0f s, peak %.1f MiB, font share %.1f MiB, %.2f x the file size beyond it\n",
      s, p / 1024, base / 1024, (p - base) * 1024 / b }'
fi
