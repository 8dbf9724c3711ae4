#!/bin/sh
# Saves a PNG of each window of the desktop program, in French and in English, into OUTDIR
# (default screenshots/): at the default font, in OUTDIR/12pt/ at a 12 point font, and in
# OUTDIR/200pct/ at 200 % scale. Extra arguments are files to add to the list. The karaoke
# view shows the demo song (scripts/make-demo-song.py).
# Runs the windows under Xvfb; builds the picture tool if needed.
set -eu
cd "$(dirname "$0")/.."
out="${1:-screenshots}"
[ $# -gt 0 ] && shift
build="${SONBROOK_BUILD_DIR:-build}"
if [ ! -x "$build/bin/sonbrook-screenshots" ]; then
  cmake -S . -B "$build" >/dev/null
  cmake --build "$build" -j2 --target sonbrook-screenshots
fi
song=$(mktemp --suffix=.mid)
trap 'rm -f "$song"' EXIT
python3 scripts/make-demo-song.py "$song"
shoot() {
  screen="$1"
  shift
  SDL_AUDIODRIVER="${SDL_AUDIODRIVER:-dummy}" QT_QPA_PLATFORM=xcb \
    xvfb-run -a -s "-screen 0 ${screen}x24" "$build/bin/sonbrook-screenshots" "$@"
}
shoot 1280x1024 --karaoke "$song" "$out" "$@"
shoot 1280x1024 --point-size 12 --karaoke "$song" "$out/12pt" "$@"
QT_SCALE_FACTOR=2 shoot 2560x2048 --karaoke "$song" "$out/200pct" "$@"
echo "Pictures in $out/, $out/12pt/ and $out/200pct/:"
ls "$out" "$out/12pt" "$out/200pct"
