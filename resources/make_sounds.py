#!/usr/bin/env python3
"""Writes the program's two wave sounds: 11025 Hz, 8-bit unsigned, mono PCM.

SD_FimOK: a short two-note chime (a finished operation).
SD_Error: a short low buzz in two pulses (an error).
The files are committed; run this again only to change the sounds.
"""
import math
import os
import struct
import wave

RATE = 11025
HERE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "sounds")


def tone(freq, seconds, volume, shape):
    n = int(RATE * seconds)
    out = []
    for i in range(n):
        t = i / RATE
        env = shape(i / n)
        out.append(volume * env * shape_wave(freq, t))
    return out


def shape_wave(freq, t):
    # a sine with a little of its octave: a soft bell colour
    return 0.8 * math.sin(2 * math.pi * freq * t) + 0.2 * math.sin(4 * math.pi * freq * t)


def bell(x):
    attack = min(1.0, x / 0.02)
    return attack * math.exp(-4.0 * x)


def buzz_wave(freq, t):
    # a square-ish wave, rounded so it does not hurt
    s = math.sin(2 * math.pi * freq * t)
    return math.copysign(abs(s) ** 0.3, s)


def write(name, samples):
    os.makedirs(HERE, exist_ok=True)
    with wave.open(os.path.join(HERE, name), "wb") as w:
        w.setnchannels(1)
        w.setsampwidth(1)
        w.setframerate(RATE)
        data = bytes(max(0, min(255, int(round(128 + 127 * s)))) for s in samples)
        w.writeframes(data)


def chime():
    first = tone(880.0, 0.18, 0.55, bell)
    second = tone(1318.5, 0.45, 0.55, bell)
    return first + second


def error_buzz():
    out = []
    for _ in range(2):
        n = int(RATE * 0.14)
        for i in range(n):
            x = i / n
            env = min(1.0, x / 0.05) * min(1.0, (1 - x) / 0.1)
            out.append(0.45 * env * buzz_wave(196.0, i / RATE))
        out.extend([0.0] * int(RATE * 0.06))
    return out


if __name__ == "__main__":
    write("SD_FimOK.wav", chime())
    write("SD_Error.wav", error_buzz())
