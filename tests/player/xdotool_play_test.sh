#!/bin/sh
# Real mouse and keyboard input under Xvfb: the user opens a MIDI file with "Ouvrir", types
# its path into the file dialog, double-clicks its row, and the sound reaches the device
# (SDL's disk driver writes it to a file that this test reads back).
# Usage: xdotool_play_test.sh SONBROOK_EXECUTABLE
set -eu
sonbrook=$1
work=$(mktemp -d)
xvfb_pid=""
app_pid=""
cleanup() {
  [ -n "$app_pid" ] && kill "$app_pid" 2>/dev/null
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT

# Waits up to ten seconds for a command to succeed.
wait_for() {
  for _ in $(seq 100); do "$@" && return 0; sleep 0.1; done
  echo "waited in vain for: $*" >&2
  return 1
}
# Whether the window with the keyboard focus has a name that matches $1.
focused() { xdotool getwindowfocus getwindowname 2>/dev/null | grep -q "$1"; }
# Whether no window shown has a name that matches $1.
gone() { ! xdotool search --onlyvisible --name "$1" >/dev/null; }

# Settings of the test's own: French, the small General MIDI font, no normalisation.
mkdir -p "$work/config/sonbrook"
printf 'fr\r\n8500\r\nstereo\r\nwav\r\n11\r\n3\r\n%s\r\n/usr/share/sounds/sf2/TimGM6mb.sf2\r\n99\r\nnonorme\r\n0\r\n0\r\n0\r\n20\r\n' \
  "$work" > "$work/config/sonbrook/start.ini"

# A two-second organ note.
python3 - "$work/song.mid" <<'PY'
import struct, sys
track = bytes([0, 0xC0, 19, 0, 0x90, 60, 110, 0x9E, 0x00, 0x80, 60, 0, 0, 0xFF, 0x2F, 0])
with open(sys.argv[1], 'wb') as f:
    f.write(b'MThd' + struct.pack('>IHHH', 6, 0, 1, 960) + b'MTrk' + struct.pack('>I', len(track)) + track)
PY

Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$work/display" 2>/dev/null &
xvfb_pid=$!
wait_for test -s "$work/display"
export DISPLAY=":$(cat "$work/display")"
export QT_QPA_PLATFORM=xcb SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE="$work/device.raw"
export XDG_CONFIG_HOME="$work/config" DBUS_SESSION_BUS_ADDRESS=unix:path=/nonexistent
"$sonbrook" >/dev/null 2>&1 &
app_pid=$!
xdotool search --sync --onlyvisible --name '^Sonbrook' >/dev/null

# Without a window manager the main window sits at the screen's corner; "Ouvrir" is the
# first button of the tool bar, and the first row lies below the list's header.
xdotool mousemove 50 55 click 1
wait_for focused '^Ouvrir'
xdotool type --delay 5 "$work/song.mid"
xdotool key Return
wait_for gone '^Ouvrir'
xdotool mousemove 70 122
sleep 0.3 # the pointer rests on the row before it clicks, as a hand's would
xdotool click 1
sleep 0.5 # longer than the double-click interval: the click and the double-click stay apart
xdotool click --repeat 2 --delay 40 1

# Heard: a sample well above silence reaches the device within ten seconds. Well above is the
# tests' sounding level, which follows the synthesiser's gain (tests/support/sounding_level.h).
python3 - "$work/device.raw" "$(dirname "$0")/../../src/engine/engine.h" <<'PY'
import array, os, re, sys, time
with open(sys.argv[2]) as f:
    gain = float(re.search(r"kDefaultSynthGain = ([0-9.]+);", f.read()).group(1))
sounding = int(32767 * gain / 15)
deadline = time.time() + 10
while time.time() < deadline:
    if os.path.exists(sys.argv[1]):
        samples = array.array('h')
        with open(sys.argv[1], 'rb') as f:
            data = f.read()
        samples.frombytes(data[:len(data) // 2 * 2])
        if samples and max(abs(s) for s in samples) > sounding:
            sys.exit(0)
    time.sleep(0.2)
print('no sound reached the device', file=sys.stderr)
sys.exit(1)
PY
