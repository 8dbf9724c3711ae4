#!/bin/sh
# Saves a PNG of each window of the desktop program, in French and in English, into OUTDIR
# (default screenshots/). Extra arguments are MIDI files to show in the list.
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
SDL_AUDIODRIVER="${SDL_AUDIODRIVER:-dummy}" QT_QPA_PLATFORM=xcb \
  xvfb-run -a -s "-screen 0 1280x1024x24" "$build/bin/sonbrook-screenshots" "$out" "$@"
echo "Pictures in $out/:"
ls "$out"
