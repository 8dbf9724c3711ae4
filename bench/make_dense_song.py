#!/usr/bin/env python3
"""Writes a dense ten-minute General MIDI song for the rendering benchmarks.

A band at 120 beats a minute, 300 bars in a loop of four chords: piano chords under a
sustain pedal lifted every bar with a running arpeggio, held strings and choir, bass,
guitar strums, brass stabs and a drum kit with sixteenth hi-hats; reverb and chorus on
every channel. Some forty to eighty voices sound at once, as in a busy arrangement.

Usage: make_dense_song.py OUTPUT.mid [BARS]
"""
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "scripts"))
from midi_writer import midi_file, tempo, track  # noqa: E402

PPQ = 480
BAR = 4 * PPQ
CHORDS = [(48, 52, 55, 60), (45, 48, 52, 57), (41, 45, 48, 53), (43, 47, 50, 55)]


def note(events, tick, chan, key, vel, length):
    events.append((tick, bytes([0x90 | chan, key, vel])))
    events.append((tick + length, bytes([0x80 | chan, key, 0])))


def main():
    path = sys.argv[1]
    bars = int(sys.argv[2]) if len(sys.argv) > 2 else 300
    parts = {0: 0, 1: 48, 2: 33, 3: 61, 4: 52, 5: 25}
    tracks = [[(0, tempo(500000))]]
    for chan, program in list(parts.items()) + [(9, 0)]:
        ev = [(0, bytes([0xC0 | chan, program])), (0, bytes([0xB0 | chan, 91, 60])),
              (0, bytes([0xB0 | chan, 93, 30])), (0, bytes([0xB0 | chan, 10, (chan * 23) % 128]))]
        for bar in range(bars):
            t0 = bar * BAR
            chord = CHORDS[bar % 4]
            if chan == 0:  # piano: chords on the beats under the pedal, sixteenth arpeggio above
                ev.append((t0, bytes([0xB0, 64, 127])))
                ev.append((t0 + BAR - 10, bytes([0xB0, 64, 0])))
                for beat in range(4):
                    for k in chord:
                        note(ev, t0 + beat * PPQ, 0, k + 12, 80, PPQ // 2)
                for s in range(16):
                    note(ev, t0 + s * PPQ // 4, 0, chord[s % 4] + 24, 60, PPQ // 4)
            elif chan in (1, 4) and bar % 2 == 0:  # strings and choir, held two bars
                for k in chord:
                    note(ev, t0, chan, k + (12 if chan == 1 else 0), 70, 2 * BAR - 20)
            elif chan == 2:  # bass, eighths
                for e in range(8):
                    note(ev, t0 + e * PPQ // 2, 2, chord[0] - 12, 100, PPQ // 2 - 20)
            elif chan == 3 and bar % 2 == 1:  # brass stabs
                for beat in (1, 3):
                    for k in chord[1:]:
                        note(ev, t0 + beat * PPQ + PPQ // 2, 3, k + 12, 90, PPQ // 4)
            elif chan == 5:  # guitar strums, eighths
                for e in range(8):
                    for i, k in enumerate(chord[:3]):
                        note(ev, t0 + e * PPQ // 2 + 8 * i, 5, k + 12, 65, PPQ // 2)
            elif chan == 9:  # drums
                for beat in range(4):
                    note(ev, t0 + beat * PPQ, 9, 36 if beat % 2 == 0 else 38, 110, PPQ // 4)
                for s in range(16):
                    note(ev, t0 + s * PPQ // 4, 9, 42, 70 + (s % 4 == 0) * 30, PPQ // 8)
                if bar % 8 == 0:
                    note(ev, t0, 9, 49, 110, PPQ)
        tracks.append(ev)
    with open(path, "wb") as f:
        f.write(midi_file([track(ev) for ev in tracks], PPQ))


main()
