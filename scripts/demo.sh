#!/bin/sh
# Installs what the programs need, builds them (not the tests), writes the demo song and
# converts it with the default SoundFont into out/demo.wav.
set -eu
cd "$(dirname "$0")/.."
./scripts/install-deps.sh programs
./scripts/build.sh programs
mkdir -p out
python3 scripts/make-demo-song.py out/demo.mid
rm -f out/demo.wav
./build/bin/sonbrook-convert -o out out/demo.mid
