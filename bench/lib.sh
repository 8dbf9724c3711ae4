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

# Leaves "seconds kilobytes user-seconds system-seconds private-kilobytes" of a command in
# $work/time. The kilobytes are its peak resident set, the pages of the shared libraries it
# maps included; the private kilobytes leave those out: the most anonymous memory (heap,
# stacks) that a reading of its status every 0.1 s found.
measure() {
  /usr/bin/time -f '%e %M %U %S' -o "$work/time" "$@" >/dev/null 2>&1 &
  timer=$! pid="" private=0
  while kill -0 "$timer" 2>/dev/null; do
    [ -n "$pid" ] || read -r pid _ 2>/dev/null < "/proc/$timer/task/$timer/children" || true # no newline
    if [ -n "$pid" ]; then
      while read -r key value _; do
        if [ "$key" = RssAnon: ] && [ "$value" -gt "$private" ]; then private=$value; fi
      done 2>/dev/null < "/proc/$pid/status" || true
    fi
    sleep 0.1
  done
  wait "$timer"
  read -r line < "$work/time"
  echo "$line $private" > "$work/time"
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

# compare NAME GOAL -- PIPELINE-COMMAND -- PEER-COMMAND: runs the two RUNS times alternately
# and prints the fastest of each and their ratio against GOAL.
compare() {
  name=$1 goal=$2; shift 3
  ours="" peer=""
  while [ "$1" != "--" ]; do ours="$ours $1"; shift; done
  shift
  peer="$*"
  b1="" b2=""
  i=0
  while [ "$i" -lt "$RUNS" ]; do
    best=$b1; eval time_run $ours; b1=$best
    best=$b2; eval time_run $peer; b2=$best
    i=$((i + 1))
  done
  awk -v n="$name" -v a="$b1" -v b="$b2" -v g="$goal" 'BEGIN {
    r = a / b; printf "%-34s pipeline %7.3f s   peer %7.3f s   ratio %5.3f  (goal <= %s) %s\n",
      n, a / 1e6, b / 1e6, r, g, (r <= g ? "ok" : "MISSED") }'
}
