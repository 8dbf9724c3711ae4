#!/bin/sh
# One MIDI file converted alone, in one run, through sonbrook-convert (which renders a long
# song in parts on every core) and through its peers with the same SoundFont (FluidR3) at
# 44100 Hz, reverb and chorus on. Per file:
#  - WAV: time against `fluidsynth -ni -F` (goal: at most 0.55) and against TiMidity++ (goal:
#    at most 1.1); peak memory against fluidsynth's (goal: at most 0.3).
#  - MP3 at 128 kbps, end to end: against TiMidity++ followed by `lame -b 128` (goal: at most
#    1.0) and against `fluidsynth -F` followed by `lame -b 128` (goal: at most 0.5).
# Prints the load average before each file: the figures are only as quiet as the machine.
#
# Usage: bench/convert_split_bench.sh [BUILD_DIR] [MIDI FILE...]
# Default files: the demo song, planetblupi-music-midi's songs 001, 003 and 006, and a dense
# ten-minute song (bench/make_dense_song.py).
set -eu
cd "$(dirname "$0")/.."
build=${1:-build}
[ $# -gt 0 ] && shift
. bench/lib.sh
need_convert
make_work
if [ $# -eq 0 ]; then
  python3 scripts/make-demo-song.py "$work/demo.mid"
  python3 bench/make_dense_song.py "$work/dense.mid"
  set -- "$work/demo.mid" $(blupi_songs 001 003 006) "$work/dense.mid"
fi
# TiMidity++ with that font only, not the patches of its default configuration.
echo "soundfont $font" > "$work/timidity.cfg"

fluid=$(fluidsynth_to "$work/peer.wav")
timid="timidity -c $work/timidity.cfg -s 44100 -Ow -o $work/peer.wav"

for midi in "$@"; do
  name=$(basename "$midi")
  echo "== $name   load: $(cut -d' ' -f1-3 /proc/loadavg)"
  mkdir -p "$work/out"
  measure "$convert" -q -o "$work/out" --soundfont "$font" "$midi"
  read -r st sm < "$work/time"
  measure $fluid "$midi"
  read -r ft fm < "$work/time"
  measure $timid "$midi"
  read -r tt tm < "$work/time"
  rm -rf "$work/out" "$work"/peer.*
  awk -v st="$st" -v ft="$ft" -v tt="$tt" -v sm="$sm" -v fm="$fm" -v tm="$tm" 'BEGIN {
    printf "  WAV  sonbrook %7.2fs %6.1f MiB | fluidsynth %7.2fs %6.1f MiB | timidity %7.2fs %6.1f MiB\n", st, sm / 1024, ft, fm / 1024, tt, tm / 1024
    printf "       time / fluidsynth %.2f (goal 0.55)  time / timidity %.2f (goal 1.1)  memory / fluidsynth %.2f (goal 0.3)\n", st / ft, st / tt, sm / fm }'

  mkdir -p "$work/out"
  measure "$convert" -q -f mp3 --mp3-bitrate 128 -o "$work/out" --soundfont "$font" "$midi"
  read -r sp sm < "$work/time"
  measure sh -c "$timid \"\$1\" && lame --quiet -b 128 $work/peer.wav $work/peer.mp3" sh "$midi"
  read -r tp tm < "$work/time"
  rm -f "$work"/peer.*
  measure sh -c "$fluid \"\$1\" && lame --quiet -b 128 $work/peer.wav $work/peer.mp3" sh "$midi"
  read -r fp fm < "$work/time"
  rm -rf "$work/out" "$work"/peer.*
  awk -v sp="$sp" -v tp="$tp" -v fp="$fp" 'BEGIN {
    printf "  MP3  sonbrook %7.2fs | timidity+lame %7.2fs | fluidsynth+lame %7.2fs\n", sp, tp, fp
    printf "       time / timidity+lame %.2f (goal 1.0)  time / fluidsynth+lame %.2f (goal 0.5)\n", sp / tp, sp / fp }'
done
