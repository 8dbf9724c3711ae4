#!/usr/bin/env python3
"""Writes a collection of MIDI files, in subfolders, for the collection benchmarks and recipes.

COLLECTION/planetblupi/   the songs of planetblupi-music-midi (ten to twenty minutes each)
COLLECTION/songs/NN/      COUNT generated General MIDI songs: a melody, chords, bass and drums
                          with instruments, tempo, key and length (MIN to MAX seconds) drawn
                          from a fixed seed, so every run writes the same files
COLLECTION/bad/           files no converter can read, named like MIDI files: empty, text,
                          truncated, a header alone, a track that runs past the end of the file

Usage: make_collection.py COLLECTION [COUNT [MIN MAX]]   (default: 290 songs of 20 to 120 s)
"""
import glob
import os
import random
import shutil
import sys

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "scripts"))
from midi_writer import midi_file, tempo, track  # noqa: E402

PPQ = 480
PLANETBLUPI = "/usr/share/planetblupi/music"
MELODY = [0, 4, 5, 11, 19, 24, 40, 56, 65, 68, 71, 73, 80]
CHORDS = [0, 4, 16, 19, 24, 46, 48, 50, 52, 88, 89]
BASS = [32, 33, 34, 35, 38, 39]
PROGRESSIONS = [(0, 5, 7, 0), (0, 9, 5, 7), (0, 7, 9, 5), (0, 3, 8, 7)]


def song(rng, seconds):
    bpm = rng.randrange(70, 170)
    bar = 4 * PPQ
    bars = max(2, round(seconds * bpm / 240))
    key = rng.randrange(43, 55)
    progression = rng.choice(PROGRESSIONS)
    parts = [[(0, tempo(60_000_000 // bpm))]]
    for chan, program in ((0, rng.choice(MELODY)), (1, rng.choice(CHORDS)), (2, rng.choice(BASS))):
        ev = [(0, bytes([0xC0 | chan, program])), (0, bytes([0xB0 | chan, 91, rng.randrange(20, 90)]))]
        for b in range(bars):
            root = key + progression[b % 4]
            t0 = b * bar
            if chan == 0:  # a melody of eighths and quarters over the chord
                t = t0
                while t < t0 + bar:
                    length = rng.choice((PPQ // 2, PPQ))
                    pitch = root + 12 + rng.choice((0, 2, 4, 7, 9, 12))
                    ev += [(t, bytes([0x90, pitch, rng.randrange(70, 110)])), (t + length - 10, bytes([0x80, pitch, 0]))]
                    t += length
            elif chan == 1:  # a held triad
                for k in (0, 4, 7):
                    ev += [(t0, bytes([0x91, root + k, 64])), (t0 + bar - 20, bytes([0x81, root + k, 0]))]
            else:  # bass on the beats
                for beat in range(4):
                    ev += [(t0 + beat * PPQ, bytes([0x92, root - 12, 100])), (t0 + (beat + 1) * PPQ - 30, bytes([0x82, root - 12, 0]))]
        parts.append(ev)
    drums = []
    for b in range(bars):
        for s in range(8):
            t = b * bar + s * PPQ // 2
            drums += [(t, bytes([0x99, 42, 70])), (t + 60, bytes([0x89, 42, 0]))]
            if s % 4 == 0 or s % 4 == 2:
                k = 36 if s % 4 == 0 else 38
                drums += [(t, bytes([0x99, k, 110])), (t + 120, bytes([0x89, k, 0]))]
    parts.append(drums)
    return midi_file([track(ev) for ev in parts], PPQ)


def bad_files():
    good = song(random.Random(0), 10)
    return {
        "empty.mid": b"",
        "text.mid": b"This is not a MIDI file.\n",
        "header-only.mid": good[:14],
        "truncated.mid": good[: len(good) // 2],
        "past-the-end.kar": good[:14] + b"MTrk\x00\x00\x03\xe8\x00\x90\x3c\x64",
        "random.midi": random.Random(1).randbytes(4096),
        "riff.rmi": b"RIFF\x04\x00\x00\x00RMID",
        "zero-tracks.mid": b"MThd\x00\x00\x00\x06\x00\x01\x00\x00\x01\xe0",
    }


def main():
    out = sys.argv[1]
    count = int(sys.argv[2]) if len(sys.argv) > 2 else 290
    low, high = (int(sys.argv[3]), int(sys.argv[4])) if len(sys.argv) > 4 else (20, 120)
    rng = random.Random(2026)
    os.makedirs(os.path.join(out, "planetblupi"), exist_ok=True)
    for path in sorted(glob.glob(os.path.join(PLANETBLUPI, "*.mid"))):
        shutil.copy(path, os.path.join(out, "planetblupi"))
    for i in range(count):
        folder = os.path.join(out, "songs", "%02d" % (i // 50))
        os.makedirs(folder, exist_ok=True)
        with open(os.path.join(folder, "song%03d.mid" % i), "wb") as f:
            f.write(song(rng, rng.uniform(low, high)))
    os.makedirs(os.path.join(out, "bad"), exist_ok=True)
    for name, data in bad_files().items():
        with open(os.path.join(out, "bad", name), "wb") as f:
            f.write(data)


main()
