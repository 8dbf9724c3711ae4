"""Standard MIDI file writing shared by the demo song and the benchmark generators."""
import struct

END_OF_TRACK = b"\x00\xff\x2f\x00"


def vlq(n):
    """A variable-length quantity: 7 bits a byte, most significant first."""
    out = [n & 0x7F]
    n >>= 7
    while n:
        out.append(0x80 | (n & 0x7F))
        n >>= 7
    return bytes(reversed(out))


def tempo(microseconds_per_beat):
    """A Set Tempo meta event, without its delta time."""
    return b"\xff\x51\x03" + struct.pack(">I", microseconds_per_beat)[1:]


def chunk(data):
    """An MTrk chunk around track data that already holds its delta times."""
    return b"MTrk" + struct.pack(">I", len(data)) + data


def track(events):
    """events: (tick, bytes) in any order, sorted stably by tick; an MTrk chunk with End of Track."""
    out = bytearray()
    now = 0
    for tick, data in sorted(events, key=lambda e: e[0]):
        out += vlq(tick - now) + data
        now = tick
    return chunk(bytes(out + END_OF_TRACK))


def midi_file(chunks, ppq):
    """A format 1 file of the given MTrk chunks."""
    return b"MThd" + struct.pack(">IHHH", 6, 1, len(chunks), ppq) + b"".join(chunks)
