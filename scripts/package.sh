#!/bin/sh
# Builds the Debian package of the two programs: build/sonbrook_VERSION_ARCH.deb.
# Install it with: apt-get install ./build/sonbrook_*.deb
set -eu
cd "$(dirname "$0")/.."
./scripts/install-deps.sh programs
./scripts/build.sh programs
cd build
rm -f ./*.deb
cpack -G DEB
