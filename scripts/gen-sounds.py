#!/usr/bin/env python3
"""Synthesises the editor's typing sounds as short WAV files (16-bit mono).

    gen-sounds.py OUTPUT_DIR

Writes OUTPUT_DIR/sound_effects/*.wav and OUTPUT_DIR/sounds.qrc. The sounds
are made from noise bursts and decaying partials with a fixed random seed, so
every build writes the same bytes.
"""
import math
import os
import random
import struct
import sys
import wave

RATE = 22050


def envelope(t, attack, decay):
    if t < attack:
        return t / attack
    return math.exp(-(t - attack) / decay)


def click(rng, seconds, noise_decay, partials, noise_gain=1.0, lowpass=0.5):
    """A noise burst through a one-pole low-pass plus decaying sine partials
    given as (frequency, gain, decay)."""
    samples = []
    filtered = 0.0
    for n in range(int(seconds * RATE)):
        t = n / RATE
        noise = rng.uniform(-1.0, 1.0)
        filtered += lowpass * (noise - filtered)
        value = noise_gain * filtered * envelope(t, 0.0005, noise_decay)
        for frequency, gain, decay in partials:
            value += gain * math.sin(2 * math.pi * frequency * t) * envelope(t, 0.001, decay)
        samples.append(value)
    return samples


def ding(seconds):
    # A small bell: a fundamental with inharmonic partials that die faster.
    partials = [(1568.0, 0.55, 0.55), (3951.0, 0.22, 0.25), (5274.0, 0.12, 0.15), (2092.0, 0.18, 0.4)]
    samples = []
    for n in range(int(seconds * RATE)):
        t = n / RATE
        value = 0.0
        for frequency, gain, decay in partials:
            value += gain * math.sin(2 * math.pi * frequency * t) * envelope(t, 0.002, decay)
        samples.append(value)
    return samples


def write(path, samples, peak=0.8):
    top = max(1e-9, max(abs(s) for s in samples))
    scale = peak * 32767 / top
    frames = b"".join(struct.pack("<h", int(round(s * scale))) for s in samples)
    with wave.open(path, "wb") as handle:
        handle.setnchannels(1)
        handle.setsampwidth(2)
        handle.setframerate(RATE)
        handle.writeframes(frames)


def main():
    if len(sys.argv) != 2:
        sys.stderr.write("usage: gen-sounds.py OUTPUT_DIR\n")
        sys.exit(1)
    out = sys.argv[1]
    folder = os.path.join(out, "sound_effects")
    os.makedirs(folder, exist_ok=True)
    rng = random.Random(1986)
    sounds = {
        # A hard strike with a metallic ring of the type bar.
        "1986_mechanical_typewriter.wav":
            click(rng, 0.09, 0.006, [(2230.0, 0.35, 0.03), (3120.0, 0.2, 0.018)], lowpass=0.8),
        # A heavier, lower strike.
        "1991_mechanical_typewriter.wav":
            click(rng, 0.11, 0.01, [(940.0, 0.45, 0.035), (1870.0, 0.15, 0.02)], lowpass=0.45),
        "end_line_ding.wav": ding(1.0),
        # A soft plastic key.
        "normal_key_press.wav": click(rng, 0.05, 0.008, [(420.0, 0.2, 0.012)], lowpass=0.25),
        "typewriter_short_key_press.wav":
            click(rng, 0.04, 0.004, [(1650.0, 0.25, 0.01)], lowpass=0.7),
    }
    for name, samples in sorted(sounds.items()):
        write(os.path.join(folder, name), samples)
    entries = "".join("  <file>sound_effects/%s</file>\n" % name for name in sorted(sounds))
    with open(os.path.join(out, "sounds.qrc"), "w", encoding="utf-8") as handle:
        handle.write('<!DOCTYPE RCC><RCC version="1.0">\n<qresource>\n%s</qresource>\n</RCC>\n' % entries)


if __name__ == "__main__":
    main()
