#!/usr/bin/python3
"""Compares two renders by what a listener hears rather than sample by sample.

A change that moves the sound by rounding only can still leave renders far apart sample by sample
where a feedback loop or a free-running drift carries a tiny difference into phase. This prints,
for a render against its reference:
  difference  the peak and RMS of render - reference over every sample of every channel, in dB
            relative to the reference's RMS,
  level     the whole file's RMS difference in dB,
  bands     the largest difference of any third-octave band's level over the file (bands within
            60 dB of the loudest), in dB,
  envelope  the largest difference of the 20 ms RMS envelope (windows within 50 dB of the
            loudest), in dB.

    tools/compare_spectra.py RENDER REFERENCE             all of them
    tools/compare_spectra.py --samples RENDER REFERENCE   the sample difference only

Needs numpy (Debian: python3-numpy; run with /usr/bin/python3).
"""
import struct
import sys

import numpy as np


def read_wav(path):
    data = open(path, "rb").read()
    pos, fmt, body = 12, None, None
    while pos + 8 <= len(data):
        tag, size = data[pos:pos + 4], struct.unpack("<I", data[pos + 4:pos + 8])[0]
        chunk = data[pos + 8:pos + 8 + size]
        if tag == b"fmt ":
            fmt = struct.unpack("<HHIIHH", chunk[:16])
            if fmt[0] == 0xFFFE:
                fmt = (struct.unpack("<H", chunk[24:26])[0],) + fmt[1:]
        elif tag == b"data":
            body = chunk
        pos += 8 + size + (size & 1)
    kind, channels, rate, bits = fmt[0], fmt[1], fmt[2], fmt[5]
    if kind == 3:
        samples = np.frombuffer(body, dtype="<f4").astype(np.float64)
    elif bits == 16:
        samples = np.frombuffer(body, dtype="<i2") / 32768.0
    elif bits == 32:
        samples = np.frombuffer(body, dtype="<i4") / 2147483648.0
    else:  # 24-bit
        raw = np.frombuffer(body, dtype=np.uint8).reshape(-1, 3).astype(np.int32)
        values = raw[:, 0] | (raw[:, 1] << 8) | (raw[:, 2] << 16)
        values = np.where(values >= 1 << 23, values - (1 << 24), values)
        samples = values / float(1 << 23)
    return samples.reshape(-1, channels), rate


def db(x):
    return 10.0 * np.log10(np.maximum(x, 1e-30))


def band_levels(x, rate):
    size = 8192
    window = np.hanning(size)
    hops = range(0, max(1, len(x) - size + 1), size // 2)
    power = np.zeros(size // 2 + 1)
    for start in hops:
        frame = x[start:start + size]
        if len(frame) < size:
            frame = np.pad(frame, (0, size - len(frame)))
        power += np.abs(np.fft.rfft(frame * window)) ** 2
    freqs = np.fft.rfftfreq(size, 1.0 / rate)
    centres = 1000.0 * 2.0 ** (np.arange(-18, 14) / 3.0)
    levels = []
    for c in centres:
        lo, hi = c * 2 ** (-1 / 6), c * 2 ** (1 / 6)
        if hi > rate / 2:
            break
        levels.append(power[(freqs >= lo) & (freqs < hi)].sum())
    return db(np.array(levels))


def envelope(x, rate):
    size = int(0.02 * rate)
    count = len(x) // size
    frames = x[:count * size].reshape(count, size)
    return db((frames ** 2).mean(axis=1))


def difference(a, b):
    def relative(x):
        return "-inf" if x == 0.0 else "%.1f" % (20.0 * np.log10(x / ref)) if ref > 0.0 else "n/a"
    n = min(len(a), len(b))
    d = a[:n] - b[:n]
    ref = np.sqrt((b[:n] ** 2).mean())
    extra = "" if len(a) == len(b) else " (lengths differ: %d vs %d)" % (a.size, b.size)
    return "peak %s dB, rms %s dB re reference rms%s" % (relative(np.abs(d).max()), relative(np.sqrt((d ** 2).mean())),
                                                        extra)


def main():
    samples_only = sys.argv[1] == "--samples"
    paths = sys.argv[2:] if samples_only else sys.argv[1:]
    frames_a, rate = read_wav(paths[0])
    frames_b, _ = read_wav(paths[1])
    if samples_only:
        print(difference(frames_a, frames_b))
        return
    a, b = frames_a.mean(axis=1), frames_b.mean(axis=1)
    n = min(len(a), len(b))
    a, b = a[:n], b[:n]
    level = db((a ** 2).mean()) - db((b ** 2).mean())
    la, lb = band_levels(a, rate), band_levels(b, rate)
    audible = lb > lb.max() - 60.0
    bands = np.abs(la - lb)[audible].max() if audible.any() else 0.0
    ea, eb = envelope(a, rate), envelope(b, rate)
    loud = eb > eb.max() - 50.0
    env = np.abs(ea - eb)[loud].max() if loud.any() else 0.0
    print("%s; level %+.3f dB, bands %.3f dB, envelope %.3f dB" % (difference(frames_a, frames_b), level, bands, env))


if __name__ == "__main__":
    main()
