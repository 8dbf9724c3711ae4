#!/bin/sh
# Configures and builds into build/ (programs in build/bin/).
#   build.sh programs   only sonbrook and sonbrook-convert, without the tests
#   build.sh            everything, the tests included
set -eu
cd "$(dirname "$0")/.."
if [ "${1:-}" = programs ]; then
  # Without debug information: a sixth less compiler work on a first build.
  cmake -S . -B build -DCMAKE_BUILD_TYPE=Release -DSONBROOK_TESTS=OFF
  cmake --build build -j"$(nproc)" --target sonbrook sonbrook-convert
else
  cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DSONBROOK_TESTS=ON
  cmake --build build -j"$(nproc)"
fi
