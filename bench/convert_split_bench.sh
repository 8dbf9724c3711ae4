#!/bin/sh
# One MIDI file converted alone, in one run, through sonbrook-convert (which renders a long
# song in parts on every core) and through its peers with the same SoundFont (FluidR3) at
# 44100 Hz, reverb and chorus on. Per file:
#  - WAV: time against `fluidsynth -ni -F` (goal: at most 0.55) and against TiMidity++ with
#    that font only and with its own default configuration (goal: at most 0.8 of each); peak
#    memory against fluidsynth's (goal: at most 0.3) and TiMidity++'s (goal: at most 1.0);
#    the processor seconds of each run, and its private memory (the peak without the shared
#    libraries' pages, which weigh far more in our process than in TiMidity++'s).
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
# TiMidity++ with that font only, and as it comes (Debian's configuration maps each instrument
# to a preset of FluidR3 with its own settings).
echo "soundfont $font" > "$work/timidity.cfg"

fluid=$(fluidsynth_to "$work/peer.wav")
timid="timidity -c $work/timidity.cfg -s 44100 -Ow -o $work/peer.wav"
timid_default="timidity -s 44100 -Ow -o $work/peer.wav"

for midi in "$@"; do
  name=$(basename "$midi")
  echo "== $name   load: $(cut -d' ' -f1-3 /proc/loadavg)"
  mkdir -p "$work/out"
  measure "$convert" -q -o "$work/out" --soundfont "$font" "$midi"
  read -r st sm su ss sa < "$work/time"
  measure $fluid "$midi"
  read -r ft fm fu fs fa < "$work/time"
  measure $timid "$midi"
  read -r tt tm tu ts ta < "$work/time"
  measure $timid_default "$midi"
  read -r dt dm du ds da < "$work/time"
  rm -rf "$work/out" "$work"/peer.*
  awk -v st="$st" -v sm="$sm" -v sc="$su + $ss" -v sa="$sa" -v ft="$ft" -v fm="$fm" -v fc="$fu + $fs" -v fa="$fa" \
      -v tt="$tt" -v tm="$tm" -v tc="$tu + $ts" -v ta="$ta" -v dt="$dt" -v dm="$dm" -v dc="$du + $ds" -v da="$da" '
    function run(name, t, m, c, p) { split(c, s, " [+] "); printf "  %-24s %7.2f s wall %7.2f s cpu %7.1f MiB (%5.1f MiB private)\n", name, t, s[1] + s[2], m / 1024, p / 1024 }
    function ok(r, goal) { return r <= goal ? "ok" : "MISSED" }
    BEGIN {
    run("sonbrook", st, sm, sc, sa); run("fluidsynth", ft, fm, fc, fa)
    run("timidity, this font", tt, tm, tc, ta); run("timidity, its default", dt, dm, dc, da)
    printf "  WAV  time / fluidsynth %.2f (goal 0.55) %s   memory / fluidsynth %.2f (goal 0.3) %s\n", st / ft, ok(st / ft, 0.55), sm / fm, ok(sm / fm, 0.3)
    printf "       time / timidity %.2f, / its default %.2f (goal 0.8) %s   memory / timidity %.2f, / its default %.2f (goal 1.0) %s\n",
      st / tt, st / dt, ok(st / tt, 0.8) == "ok" && ok(st / dt, 0.8) == "ok" ? "ok" : "MISSED",
      sm / tm, sm / dm, ok(sm / tm, 1.0) == "ok" && ok(sm / dm, 1.0) == "ok" ? "ok" : "MISSED"
    printf "       private memory / timidity %.2f, / its default %.2f\n", sa / ta, sa / da }'

  mkdir -p "$work/out"
  measure "$convert" -q -f mp3 --mp3-bitrate 128 -o "$work/out" --soundfont "$font" "$midi"
  read -r sp sm _ < "$work/time"
  measure sh -c "$timid \"\$1\" && lame --quiet -b 128 $work/peer.wav $work/peer.mp3" sh "$midi"
  read -r tp tm _ < "$work/time"
  rm -f "$work"/peer.*
  measure sh -c "$fluid \"\$1\" && lame --quiet -b 128 $work/peer.wav $work/peer.mp3" sh "$midi"
  read -r fp fm _ < "$work/time"
  rm -rf "$work/out" "$work"/peer.*
  awk -v sp="$sp" -v tp="$tp" -v fp="$fp" 'BEGIN {
    printf "  MP3  sonbrook %7.2fs | timidity+lame %7.2fs | fluidsynth+lame %7.2fs\n", sp, tp, fp
    printf "       time / timidity+lame %.2f (goal 1.0)  time / fluidsynth+lame %.2f (goal 0.5)\n", sp / tp, sp / fp }'
done
