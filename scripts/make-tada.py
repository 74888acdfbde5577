#!/usr/bin/env python3
# SPDX-FileCopyrightText: 2026 The budilnik authors
# SPDX-License-Identifier: GPL-3.0-or-later
"""Makes data/tada.wav, the alarm chime: a rising major triad of soft bells
with a short shimmer, 16-bit PCM mono at 44.1 kHz (libcanberra reads 8- and
16-bit PCM only)."""

import math
import os
import struct
import wave

RATE = 44100
LENGTH = 1.6  # seconds
NOTES = [(0.00, 523.25), (0.12, 659.25), (0.24, 783.99), (0.36, 1046.50)]  # C5 E5 G5 C6


def bell(t, frequency):
    # A bell: the fundamental with two inharmonic partials, each dying away.
    return (math.sin(2 * math.pi * frequency * t) * math.exp(-3.0 * t)
            + 0.4 * math.sin(2 * math.pi * frequency * 2.76 * t) * math.exp(-6.0 * t)
            + 0.2 * math.sin(2 * math.pi * frequency * 5.40 * t) * math.exp(-9.0 * t))


def sample(t):
    value = sum(bell(t - start, f) for start, f in NOTES if t >= start)
    attack = min(1.0, t / 0.005)
    release = min(1.0, (LENGTH - t) / 0.05)
    return 0.22 * value * attack * release


def main():
    path = os.path.join(os.path.dirname(__file__), "..", "data", "tada.wav")
    frames = b"".join(struct.pack("<h", int(32767 * max(-1.0, min(1.0, sample(i / RATE)))))
                      for i in range(int(RATE * LENGTH)))
    with wave.open(path, "wb") as out:
        out.setnchannels(1)
        out.setsampwidth(2)
        out.setframerate(RATE)
        out.writeframes(frames)


if __name__ == "__main__":
    main()
