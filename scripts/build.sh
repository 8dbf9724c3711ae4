#!/bin/sh
# Configures and builds into build/ (programs in build/bin/).
#   build.sh programs   only sonbrook and sonbrook-convert and their manual pages, without the tests
#   build.sh            everything, the tests included
# Warnings are errors only when SONBROOK_WERROR=ON is in the environment (CI sets it), so that
# running the README's commands in any order never fails on a new compiler's warning.
# The benchmarks' drivers are built too when SONBROOK_BENCH=ON is in the environment (CI sets it,
# so that they keep compiling).
set -eu
cd "$(dirname "$0")/.."
werror="-DSONBROOK_WERROR=${SONBROOK_WERROR:-OFF}"
if [ "${1:-}" = programs ]; then
  # A unity build without debug information: half the compiler work of a first build.
  cmake -S . -B build "$werror" -DCMAKE_BUILD_TYPE=Release -DCMAKE_UNITY_BUILD=ON -DSONBROOK_TESTS=OFF
  cmake --build build -j"$(nproc)" --target sonbrook sonbrook-convert man-pages
else
  # Unity like the programs-only build, so the tests catch what would break it.
  cmake -S . -B build "$werror" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_UNITY_BUILD=ON -DSONBROOK_TESTS=ON \
    -DSONBROOK_BENCH="${SONBROOK_BENCH:-OFF}"
  cmake --build build -j"$(nproc)"
fi
