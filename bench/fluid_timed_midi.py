#!/usr/bin/env python3
"""Rewrites a MIDI file so that each event falls where `fluidsynth -F`'s file player sends it,
as this model of its clock has it: before each block of 64 frames the player reads a clock of
whole milliseconds, turns it into ticks (rounded) and sends every event due by then. Our
renderer places events at their exact time; comparing our rendering of the rewritten file with
fluidsynth's rendering of the original shows what that clock alone changes (envelope_bench.sh).
A tempo change restarts the count from where the player sent it.

Usage: fluid_timed_midi.py IN.mid OUT.mid [RATE]   (RATE default 44100)
"""
import sys

import mido

BLOCK = 64


def main():
    src, out = sys.argv[1], sys.argv[2]
    rate = int(sys.argv[3]) if len(sys.argv) > 3 else 44100
    song = mido.MidiFile(src)
    # In time order; at one tick, in the order of the tracks.
    events = []
    for track in song.tracks:
        tick = 0
        for e in track:
            tick += e.time
            events.append((tick, len(events), e))
    events.sort(key=lambda x: x[:2])
    # One tick of the output is one frame: a beat of 4410 ticks lasting 0.1 s.
    timed = mido.MidiFile(ticks_per_beat=rate // 10)
    track = mido.MidiTrack()
    timed.tracks.append(track)
    track.append(mido.MetaMessage('set_tempo', tempo=100000, time=0))
    ms_per_tick = 500000 / song.ticks_per_beat / 1000
    start_ms, start_tick = 0, 0
    block, last, i = 0, 0, 0
    while i < len(events):
        ms = int(1000 * block * BLOCK / rate)
        now = start_tick + int((ms - start_ms) / ms_per_tick + 0.5)
        while i < len(events) and events[i][0] <= now:
            _, _, e = events[i]
            i += 1
            if e.type == 'set_tempo':
                ms_per_tick = e.tempo / song.ticks_per_beat / 1000
                start_ms, start_tick = ms, now
            if e.is_meta:
                continue
            frame = block * BLOCK
            track.append(e.copy(time=frame - last))
            last = frame
        block += 1
    timed.save(out)


if __name__ == '__main__':
    main()
