"""Writes a one-track standard MIDI file (format 0, 480 ticks a quarter note, 120 BPM)."""

import os
import struct
import threading

TICKS_PER_QUARTER = 480


def _vlq(n):
    out = [n & 0x7F]
    n >>= 7
    while n:
        out.insert(0, (n & 0x7F) | 0x80)
        n >>= 7
    return bytes(out)


def write_midi(path, events):
    """events: (tick, message bytes) pairs, in any order; a stable sort keeps same-tick order."""
    track, last = b"", 0
    for tick, data in sorted(events, key=lambda e: e[0]):
        track += _vlq(tick - last) + data
        last = tick
    track += b"\x00\xff\x2f\x00"
    header = b"MThd" + struct.pack(">IHHH", 6, 0, 1, TICKS_PER_QUARTER)
    # Written whole under a name of this thread's own, then moved into place, so that a reader
    # (or another thread writing the same file) never sees half a file.
    temporary = f"{path}.{os.getpid()}.{threading.get_ident()}"
    with open(temporary, "wb") as f:
        f.write(header + b"MTrk" + struct.pack(">I", len(track)) + track)
    os.replace(temporary, path)
