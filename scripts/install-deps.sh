#!/bin/sh
# Installs every Debian package that building, testing, benchmarking and the demo need.
# Idempotent; run as root on Debian 12.
set -eu

PACKAGES="
  build-essential cmake make pkg-config git
  libgtest-dev libgmock-dev
  qt6-base-dev qt6-base-dev-tools libgl-dev
  libfluidsynth-dev libsdl2-dev
  libmp3lame-dev libogg-dev libvorbis-dev libmpg123-dev
  zlib1g-dev libcurl4-openssl-dev libcli11-dev
  timgm6mb-soundfont fluid-soundfont-gm
  clang libclang-rt-14-dev
  fluidsynth lame vorbis-tools sox mpg123 time planetblupi-music-midi
  xvfb xauth x11-apps imagemagick
  dbus xdotool
  python3
"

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
