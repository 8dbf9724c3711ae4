#!/usr/bin/env python3
"""Compares the loudness envelopes of two renderings of one song, for instance ours and
`fluidsynth -F`'s at the same gain: the RMS of each 50 ms of the two channels' sum, and
their Pearson correlation over the length of the shorter one. Prints the correlation and
the peak of each file in dBFS.

Usage: envelope_check.py OURS.wav THEIRS.wav
"""
import math
import struct
import sys
import wave


def envelope(path):
    with wave.open(path, "rb") as w:
        if w.getsampwidth() != 2:
            sys.exit(f"{path}: 16-bit PCM only")
        channels, rate = w.getnchannels(), w.getframerate()
        data = w.readframes(w.getnframes())
    samples = struct.unpack(f"<{len(data) // 2}h", data)
    window = rate // 20 * channels
    peak = max((abs(s) for s in samples), default=0)
    levels = []
    for start in range(0, len(samples) - window + 1, window):
        chunk = samples[start:start + window]
        levels.append(math.sqrt(sum(s * s for s in chunk) / window))
    return levels, peak


def correlation(a, b):
    n = min(len(a), len(b))
    a, b = a[:n], b[:n]
    ma, mb = sum(a) / n, sum(b) / n
    cov = sum((x - ma) * (y - mb) for x, y in zip(a, b))
    va = sum((x - ma) ** 2 for x in a)
    vb = sum((y - mb) ** 2 for y in b)
    return cov / math.sqrt(va * vb) if va and vb else float("nan")


def main():
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    ours, our_peak = envelope(sys.argv[1])
    theirs, their_peak = envelope(sys.argv[2])
    db = lambda p: 20 * math.log10(p / 32768) if p else float("-inf")
    print(f"correlation {correlation(ours, theirs):.3f}  peaks {db(our_peak):.1f} / {db(their_peak):.1f} dBFS")


main()
