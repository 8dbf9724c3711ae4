#!/usr/bin/python3
"""What the tests ask of a MIDI file through mido, an independent reader.

  song_tools.py lyric-times FILE        the time in seconds of each lyric event, a line each,
                                        through the file's tempo map
  song_tools.py excerpt FILE SECONDS OUT the first SECONDS of FILE as a type 0 file OUT, every
                                        note still sounding then ended there
"""
import sys

import mido


def lyric_times(path):
    now = 0.0
    for message in mido.MidiFile(path):  # merged tracks, times in seconds
        now += message.time
        if message.type == "lyrics":
            print(f"{now:.6f}")


def excerpt(path, seconds, out):
    song = mido.MidiFile(path)
    track = mido.MidiTrack()
    now, last_tick, tick = 0.0, 0, 0
    tempo = 500000
    sounding = set()
    merged = mido.merge_tracks(song.tracks)
    for message in merged:
        delta = mido.tick2second(message.time, song.ticks_per_beat, tempo)
        if now + delta > seconds:
            break
        now += delta
        tick += message.time
        if message.type == "set_tempo":
            tempo = message.tempo
        if message.type == "note_on" and message.velocity > 0:
            sounding.add((message.channel, message.note))
        elif message.type in ("note_on", "note_off"):
            sounding.discard((message.channel, message.note))
        if message.type != "end_of_track":
            track.append(message.copy(time=tick - last_tick))
            last_tick = tick
    for channel, note in sorted(sounding):
        track.append(mido.Message("note_off", channel=channel, note=note, time=0))
    cut = mido.MidiFile(type=0, ticks_per_beat=song.ticks_per_beat)
    cut.tracks.append(track)
    cut.save(out)


if sys.argv[1] == "lyric-times":
    lyric_times(sys.argv[2])
else:
    excerpt(sys.argv[2], float(sys.argv[3]), sys.argv[4])
