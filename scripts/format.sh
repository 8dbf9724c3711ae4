#!/bin/sh
# Formats every C++ file under src/, tests/ and bench/ with .clang-format.
#   format.sh          rewrites the files in place
#   format.sh --check  changes nothing; fails and names the files that need formatting
set -eu
cd "$(dirname "$0")/.."
mode="-i"
[ "${1:-}" = --check ] && mode="--dry-run --Werror"
# shellcheck disable=SC2086
find src tests bench -type f \( -name '*.cpp' -o -name '*.h' \) -print0 | xargs -0 clang-format $mode
