#!/usr/bin/env python3
"""Writes a large, dense but playable format 1 MIDI file for the memory benchmark.

Sixteen channel tracks, each with its own program, carry a steady stream of controller
and pitch-bend data (what dense real files are made of) with a short note every 64
events; a tempo track changes the tempo every bar. Events are one tick apart and use
running status, about 3.5 bytes each, so a 16 MiB file holds some 4.8 million events
and lasts about 5 minutes.

Usage: make_big_midi.py SIZE_MIB OUTPUT.mid   (SIZE_MIB 0 writes the smallest file of
the same shape: the same programs and notes, for the font's share of memory)
"""
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "scripts"))
from midi_writer import END_OF_TRACK, chunk, midi_file, vlq, tempo as set_tempo  # noqa: E402

PPQ = 480
CHANNELS = 16


def channel_track(chan, target_bytes):
    out = bytearray()
    out += bytes([0x00, 0xC0 | chan, (chan * 8) % 128])
    out += bytes([0x00, 0xB0 | chan, 7, 100])
    key = 48 + (chan * 3) % 24
    step = 0
    while True:
        # One round: a note on, 31 controller values, a note off, 31 pitch-bend values.
        out += bytes([0x01, 0x90 | chan, key, 90])
        for i in range(31):
            out += bytes([0x01, 0xB0 | chan, 1, (step + i * 4) & 0x7F]) if i == 0 else bytes([0x01, 1, (step + i * 4) & 0x7F])
        out += bytes([0x01, 0x80 | chan, key, 0])
        for i in range(31):
            bend = 8192 + ((i * 97 + step) % 512) - 256
            out += bytes([0x01, 0xE0 | chan, bend & 0x7F, bend >> 7]) if i == 0 else bytes([0x01, bend & 0x7F, bend >> 7])
        step += 1
        key = 48 + (key - 48 + 5) % 36
        if len(out) >= target_bytes:
            break
    out += END_OF_TRACK
    return bytes(out), step * 64


def tempo_track(ticks):
    out = bytearray()
    tick = 0
    bar = 4 * PPQ
    n = 0
    while tick <= ticks:
        microseconds = 500000 + (n % 8) * 10000
        out += vlq(0 if tick == 0 else bar) + set_tempo(microseconds)
        tick += bar
        n += 1
    out += END_OF_TRACK
    return bytes(out)


def main():
    size_mib, path = float(sys.argv[1]), sys.argv[2]
    per_track = int(size_mib * (1 << 20) / CHANNELS)
    tracks = [channel_track(c, per_track) for c in range(CHANNELS)]
    ticks = max(t for _, t in tracks)
    with open(path, "wb") as f:
        f.write(midi_file([chunk(tempo_track(ticks))] + [chunk(t) for t, _ in tracks], PPQ))


main()
