# What the benchmark scripts share. A script sources it from the top of the checkout, once
# $build names the build folder it was given:
#     . bench/lib.sh

# The full General MIDI font the benchmarks and their peers play.
font=/usr/share/sounds/sf2/FluidR3_GM.sf2

# Sets $convert to the build folder's sonbrook-convert; stops the script when it is not built.
need_convert() {
  convert="$build/bin/sonbrook-convert"
  [ -x "$convert" ] || { echo "build first: $convert is missing" >&2; exit 1; }
}

# Builds the targets named (a benchmark's driver first) in the build folder, with the
# benchmarks turned on there, and sets $tool to the first one.
build_tool() {
  cmake -S . -B "$build" -DSONBROOK_BENCH=ON >/dev/null
  cmake --build "$build" --target "$@" -j2 >/dev/null
  tool="$build/bin/$1"
}

# Sets $work to a scratch folder, removed when the script ends.
make_work() {
  work=$(mktemp -d)
  trap 'rm -rf "$work"' EXIT
}

# The songs of planetblupi-music-midi numbered as given (001 to 009) that are installed.
blupi_songs() {
  for n in "$@"; do
    f=/usr/share/planetblupi/music/music$n.mid
    [ -f "$f" ] && echo "$f"
  done
  return 0
}

# Leaves "seconds kilobytes" of a command in $work/time.
measure() {
  /usr/bin/time -f '%e %M' -o "$work/time" "$@" >/dev/null 2>&1
}

# The peer's WAV rendering of a MIDI file given after it: fluidsynth with reverb and chorus at
# 44100 Hz into the file $1, with the same font.
fluidsynth_to() {
  echo "fluidsynth -ni -R 1 -C 1 -r 44100 -F $1 $font"
}

# Runs a command and keeps in $best the fastest of its wall times so far, in microseconds;
# a failing command stops the script.
time_run() {
  start=$(date +%s%N)
  "$@" >/dev/null 2>&1 || { echo "$(basename "$0" .sh): failed: $*" >&2; exit 1; }
  end=$(date +%s%N)
  t=$(( (end - start) / 1000 ))
  if [ -z "$best" ] || [ "$t" -lt "$best" ]; then best=$t; fi
}
