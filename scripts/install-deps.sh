#!/bin/sh
# Installs the Debian packages Sonbrook needs. Idempotent; run as root on Debian 12.
#   install-deps.sh programs   what building the two programs and running the demo need
#   install-deps.sh            that, and what the tests, benchmarks, fuzzing and screenshots need
#   install-deps.sh cluster    that, and the schedulers that bench/*_check.sh bring up (daemons
#                              and an ssh server: kept off CI machines and desktops that only test)
set -eu

# Building the programs and their package (file: for dpkg-shlibdeps), and the demo (a small
# General MIDI SoundFont, python3 for the song).
# qt6-translations-l10n: Qt's own dialogs and buttons in French, the interface's first language.
# help2man: the manual pages, made from the programs' --help.
PACKAGES="
  build-essential cmake pkg-config file
  qt6-base-dev qt6-base-dev-tools libgl-dev
  libfluidsynth-dev libsdl2-dev
  libmp3lame-dev libogg-dev libvorbis-dev libmpg123-dev libsamplerate0-dev
  libflac-dev libopusenc-dev
  zlib1g-dev libcurl4-openssl-dev libcli11-dev
  libtag1-dev
  timgm6mb-soundfont
  python3
  help2man
  qt6-translations-l10n
"
# Tests (libebur128: the reference the loudness meter is held to), benchmark peers, fuzzing
# (clang), screenshots (Xvfb, ImageMagick), packaging checks.
TEST_PACKAGES="
  git
  libgtest-dev libgmock-dev
  libebur128-dev
  fluid-soundfont-gm
  clang libclang-rt-14-dev
  clang-format
  fluidsynth lame vorbis-tools sox mpg123 time planetblupi-music-midi
  python3-mido
  flac opus-tools
  timidity
  xvfb xauth x11-apps x11-utils imagemagick
  dbus xdotool ffmpeg
  man-db
"
CLUSTER_PACKAGES="parallel openssh-server slurm-wlm munge"
[ "${1:-}" = programs ] || PACKAGES="$PACKAGES $TEST_PACKAGES"
[ "${1:-}" = cluster ] && PACKAGES="$PACKAGES $CLUSTER_PACKAGES"

missing=""
for p in $PACKAGES; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing="$missing $p"
done
if [ -n "$missing" ]; then
  export DEBIAN_FRONTEND=noninteractive
  apt-get update
  # shellcheck disable=SC2086
  apt-get install -y --no-install-recommends $missing
fi
