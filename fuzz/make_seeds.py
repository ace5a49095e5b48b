#!/usr/bin/env python3
"""Writes the small modules that start the module fuzz targets' corpora.

    fuzz/make_seeds.py DIR

Each is a valid file of its layout, small enough to be mutated quickly, and between them they
hold every tag family, both layouts, looped, one-shot and empty samples, and every effect
(with the extended E commands) on notes across the period range.
"""
import math
import os
import struct
import sys

PERIODS = [1712, 1616, 1524, 1440, 1356, 1280, 1208, 1140, 1076, 1016, 960, 906,
           856, 808, 762, 720, 678, 640, 604, 570, 538, 508, 480, 453,
           428, 404, 381, 360, 339, 320, 302, 285, 269, 254, 240, 226,
           214, 202, 190, 180, 170, 160, 151, 143, 135, 127, 120, 113,
           107, 101, 95, 90, 85, 80, 75, 71, 67, 63, 60, 56]


class Module:
    def __init__(self, tag, channels, samples=31, title=b"zirv fuzz seed"):
        self.title = title
        self.tag = tag
        self.channels = channels
        self.sample_slots = samples
        self.samples = {}  # number -> (data, finetune, volume, loop_start, loop_length)
        self.orders = [0]
        self.patterns = {}

    def sample(self, number, data, volume=64, finetune=0, loop_start=0, loop_length=0):
        assert len(data) % 2 == 0, "sample lengths are counted in words"
        self.samples[number] = (bytes(data), finetune, volume, loop_start, loop_length)

    def cell(self, pattern, row, channel, period=0, sample=0, effect=0, param=0):
        cells = self.patterns.setdefault(pattern, {})
        cells[(row, channel)] = (period, sample, effect, param)

    def build(self):
        head = self.title.ljust(20, b"\0")
        for n in range(1, self.sample_slots + 1):
            data, finetune, volume, loop_start, loop_length = self.samples.get(
                n, (b"", 0, 0, 0, 0))
            words = len(data) // 2
            loop_words = max(loop_length // 2, 1)
            head += (b"sample %d" % n).ljust(22, b"\0")
            head += struct.pack(">HBBHH", words, finetune, volume, loop_start // 2, loop_words)
        orders = bytes(self.orders) + bytes(128 - len(self.orders))
        head += bytes([len(self.orders), 0]) + orders
        if self.sample_slots == 31:
            head += self.tag
        count = max(self.orders) + 1
        body = b""
        for p in range(count):
            cells = self.patterns.get(p, {})
            for row in range(64):
                for ch in range(self.channels):
                    period, smp, effect, param = cells.get((row, ch), (0, 0, 0, 0))
                    body += bytes([(smp & 0xF0) | (period >> 8), period & 0xFF,
                                   ((smp & 0x0F) << 4) | effect, param])
        data = b"".join(self.samples[n][0] for n in sorted(self.samples)
                        if n <= self.sample_slots)
        return head + body + data


def wave(length, shape):
    out = bytearray()
    for i in range(length):
        if shape == "sine":
            v = 100 * math.sin(2 * math.pi * i / 32)
        elif shape == "saw":
            v = (i % 50) * 5 - 125
        else:
            v = 120 * math.exp(-i / 150) * (1 if (i // 7) % 2 else -1)
        out.append(int(v) & 0xFF)
    return out


def effects_song(tag, channels, samples=31):
    """Notes on every channel and every effect command, over two patterns and a jump."""
    m = Module(tag, channels, samples)
    m.sample(1, wave(256, "sine"), volume=64, loop_start=64, loop_length=128)
    m.sample(2, wave(300, "saw"), volume=40, finetune=3)
    m.sample(3, wave(200, "noise"), volume=64, finetune=12, loop_start=0, loop_length=200)
    m.sample(4, b"", volume=64)  # an empty sample that notes still name
    m.orders = [0, 1, 0, 2]
    effects = [(0x0, 0x37), (0x1, 0x04), (0x2, 0x04), (0x3, 0x08), (0x4, 0x46), (0x5, 0x21),
               (0x6, 0x12), (0x7, 0x34), (0x8, 0x80), (0x9, 0x02), (0xA, 0x0F), (0xA, 0x20),
               (0xC, 0x30), (0xE, 0x12), (0xE, 0x22), (0xE, 0x31), (0xE, 0x41), (0xE, 0x52),
               (0xE, 0x60), (0xE, 0x62), (0xE, 0x71), (0xE, 0x88), (0xE, 0x93), (0xE, 0xA2),
               (0xE, 0xB2), (0xE, 0xC3), (0xE, 0xD2), (0xE, 0xE1), (0xF, 0x03), (0xF, 0x50)]
    for p in range(3):
        for row in range(0, 64, 2):
            for ch in range(channels):
                k = (p * 64 + row + ch * 7) % len(effects)
                period = PERIODS[(row * 3 + ch * 5 + p) % len(PERIODS)]
                m.cell(p, row, ch, period, 1 + (row + ch) % 4, *effects[k])
    m.cell(0, 62, 0, 0, 0, 0xD, 0x10)  # pattern break into row 10
    m.cell(1, 40, 1 % channels, 0, 0, 0xB, 0x03)  # jump to the last position
    m.cell(2, 63, 0, 0, 0, 0xB, 0x00)  # and back to the start
    return m


def main():
    out = sys.argv[1] if len(sys.argv) > 1 else "seeds"
    os.makedirs(out, exist_ok=True)
    seeds = {
        "mk_4ch.mod": effects_song(b"M.K.", 4),
        "flt_8chn.mod": effects_song(b"8CHN", 8),
        "short_15.mod": effects_song(b"", 4, samples=15),
        "wide_32ch.mod": effects_song(b"32CH", 32),
        "odd_6chn.mod": effects_song(b"6CHN", 6),
        "blank_8ch.mod": effects_song(b" 8CH", 8),
    }
    for index, (name, module) in enumerate(seeds.items()):
        # The targets read the title's first byte (which the player ignores) as the card
        # variant to play on; consecutive letters give every variant a seed.
        module.title = bytes([ord("a") + index]) + b" zirv fuzz seed"
        with open(os.path.join(out, name), "wb") as f:
            f.write(module.build())
    print(f"{len(seeds)} seed modules in {out}")


if __name__ == "__main__":
    main()
