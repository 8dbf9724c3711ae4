#!/usr/bin/env python3
"""Writes the demo song: "Frère Jacques" (traditional, public domain) as a format 1
MIDI file with a lyric track, a round of three voices, a bass and drums.

Usage: make-demo-song.py OUTPUT.mid
"""
import sys

from midi_writer import midi_file, tempo, track, vlq

PPQ = 480


def meta(kind, text):
    raw = text.encode("latin-1")
    return bytes([0xFF, kind]) + vlq(len(raw)) + raw


# (MIDI note, beats, syllable)
C, D, E, F, G, A = 60, 62, 64, 65, 67, 69
MELODY = [
    (C, 1, "/Frè"), (D, 1, "re "), (E, 1, "Jac"), (C, 1, "ques, "),
    (C, 1, "/Frè"), (D, 1, "re "), (E, 1, "Jac"), (C, 1, "ques,"),
    (E, 1, "/Dor"), (F, 1, "mez"), (G, 2, "-vous? "),
    (E, 1, "/Dor"), (F, 1, "mez"), (G, 2, "-vous? "),
    (G, 0.5, "/Son"), (A, 0.5, "nez "), (G, 0.5, "les "), (F, 0.5, "ma"), (E, 1, "ti"), (C, 1, "nes, "),
    (G, 0.5, "/Son"), (A, 0.5, "nez "), (G, 0.5, "les "), (F, 0.5, "ma"), (E, 1, "ti"), (C, 1, "nes,"),
    (C, 1, "\\Ding, "), (G - 12, 1, "dang, "), (C, 2, "dong! "),
    (C, 1, "/Ding, "), (G - 12, 1, "dang, "), (C, 2, "dong!"),
]
PHRASE_BEATS = 32


def voice(channel, program, start_beat, transpose, velocity, with_lyrics):
    events = [(0, bytes([0xC0 | channel, program])), (0, bytes([0xB0 | channel, 91, 50]))]
    lyrics = []
    beat = start_beat
    for note, beats, syllable in MELODY:
        on = int(beat * PPQ)
        off = int((beat + beats) * PPQ) - 10
        events.append((on, bytes([0x90 | channel, note + transpose, velocity])))
        events.append((off, bytes([0x80 | channel, note + transpose, 0])))
        if with_lyrics:
            lyrics.append((on, meta(0x05, syllable)))
        beat += beats
    return events, lyrics


def main():
    out = sys.argv[1]
    conductor = [
        (0, meta(0x03, "Frere Jacques")),
        (0, meta(0x01, "Frère Jacques - traditional")),
        (0, tempo(600000)),  # 100 beats per minute
        (0, b"\xff\x58\x04\x04\x02\x18\x08"),
        (int(PHRASE_BEATS * 2 * PPQ), tempo(550000)),
    ]
    lead, lyrics = voice(0, 73, 0, 12, 100, True)  # flute, the singer
    second, _ = voice(1, 71, 8, 0, 80, False)  # clarinet, the round's second entry
    third, _ = voice(2, 0, 16, -12, 70, False)  # piano, third entry
    total_beats = PHRASE_BEATS + 16
    bass = [(0, b"\xc3\x20")]
    drums = []
    for bar in range(total_beats // 4):
        t = bar * 4 * PPQ
        bass += [(t, b"\x93\x24\x5a"), (t + 2 * PPQ - 20, b"\x83\x24\x00"),
                 (t + 2 * PPQ, b"\x93\x2b\x50"), (t + 4 * PPQ - 20, b"\x83\x2b\x00")]
        for beat in range(4):
            tb = t + beat * PPQ
            drums += [(tb, b"\x99\x2a\x40"), (tb + 60, b"\x89\x2a\x00")]
            kick = b"\x99\x24\x64" if beat % 2 == 0 else b"\x99\x26\x5a"
            drums += [(tb, kick), (tb + 60, bytes([0x89, kick[1], 0]))]
    tracks = [conductor, lyrics, lead, second, third, bass, drums]
    with open(out, "wb") as f:
        f.write(midi_file([track(t) for t in tracks], PPQ))


if __name__ == "__main__":
    main()
