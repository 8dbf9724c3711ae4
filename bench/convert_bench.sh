#!/bin/sh
# Converts the same MIDI files with the same SoundFont through sonbrook-convert and through
# its peers, in one run, and prints per file:
#  - WAV: time ratio against `fluidsynth -ni -F` (both with reverb and chorus, at 44100 Hz)
#    and both peak memories. Goals: time ratio at most 0.85; memory ratio at most 0.3 with
#    the full General MIDI font.
#  - MP3 (128 kbps CBR, quality 5): time ratio of `sonbrook-convert -f mp3` against
#    `fluidsynth -F` followed by `lame`, as a script would run them. Goal: at most 0.9.
#
# Usage: bench/convert_bench.sh [BUILD_DIR] [MIDI FILE...]
# Default files: the demo song and three songs of planetblupi-music-midi.
set -eu
cd "$(dirname "$0")/.."
build=${1:-build}
[ $# -gt 0 ] && shift
. bench/lib.sh
need_convert
make_work
if [ $# -eq 0 ]; then
  python3 scripts/make-demo-song.py "$work/demo.mid"
  set -- "$work/demo.mid" $(blupi_songs 001 003 006)
fi

fluid=$(fluidsynth_to "$work/fs.wav")

echo "WAV                         time                          peak memory"
printf '%-16s %9s %9s %7s %10s %10s %7s\n' file sonbrook fluidsyn ratio "son MiB" "fs MiB" ratio
for midi in "$@"; do
  mkdir -p "$work/out"
  measure "$convert" -o "$work/out" --soundfont "$font" "$midi"
  read -r st sm _ < "$work/time"
  measure $fluid "$midi"
  read -r ft fm _ < "$work/time"
  rm -rf "$work/out" "$work"/fs.*
  awk -v n="$(basename "$midi")" -v st="$st" -v ft="$ft" -v sm="$sm" -v fm="$fm" 'BEGIN {
    printf "%-16s %8.2fs %8.2fs %7.2f %10.1f %10.1f %7.2f\n", n, st, ft, st / ft, sm / 1024, fm / 1024, sm / fm }'
done

echo
echo "MP3 end to end"
printf '%-16s %9s %15s %7s\n' file sonbrook "fluidsyn+lame" ratio
for midi in "$@"; do
  mkdir -p "$work/out"
  measure "$convert" -f mp3 --mp3-bitrate 128 -o "$work/out" --soundfont "$font" "$midi"
  read -r st sm _ < "$work/time"
  measure sh -c "$fluid \"\$1\" && lame --quiet -b 128 -q 5 $work/fs.wav $work/fs.mp3" sh "$midi"
  read -r pt pm _ < "$work/time"
  rm -rf "$work/out" "$work"/fs.*
  awk -v n="$(basename "$midi")" -v st="$st" -v pt="$pt" 'BEGIN { printf "%-16s %8.2fs %14.2fs %7.2f\n", n, st, pt, st / pt }'
done
