#!/usr/bin/env python3
"""Writes the benchmark modules: MODs of 4, 6, 8, 16 and 32 channels, short and long songs,
dense and sparse, made here from synthetic samples (no module is downloaded).

    bench/module_corpus.py DIR

Each module has four samples (two looped, a one-shot and a looped square), notes with
volume slides, portamento and vibrato; "dense" ones start a note on every other row of every
channel, "sparse" ones on one row in eight. bench8 and bench32 are the dense 16-pattern ones
bench/mixer_compare.sh has always used.
"""
import math
import os
import struct
import sys


def sample(n, f):
    return bytes(int(max(-127, min(127, f(i)))) & 0xFF for i in range(n))


DATAS = [
    sample(8000, lambda i: 90 * math.sin(2 * math.pi * i / 40) + 20 * math.sin(2 * math.pi * i / 7)),
    sample(6000, lambda i: (i % 64) * 3 - 96),
    sample(4000, lambda i: 110 * math.exp(-i / 900) * math.sin(i / 3.0)),
    sample(3000, lambda i: 100 if (i // 25) % 2 else -100),
]
LOOPS = [(1000, 7000), (0, 6000), (0, 0), (0, 3000)]
PERIODS = [856, 762, 678, 640, 570, 508, 453, 428, 381, 339, 320, 285, 254, 226, 214]


def tag(channels):
    return {4: b"M.K.", 6: b"6CHN", 8: b"8CHN"}.get(channels, b"%dCH" % channels)


def module(channels, patterns, every):
    head = b"mixer bench".ljust(20, b"\0")
    for k in range(31):
        if k < len(DATAS):
            start, end = LOOPS[k]
            length = (end - start) // 2 if end > start else 1
            head += b"s".ljust(22, b"\0") + struct.pack(">HBBHH", len(DATAS[k]) // 2, 0, 48,
                                                       start // 2, length)
        else:
            head += bytes(22) + struct.pack(">HBBHH", 0, 0, 0, 0, 1)
    head += bytes([patterns, 127]) + bytes(range(patterns)) + bytes(128 - patterns) + tag(channels)
    body = b""
    for p in range(patterns):
        for r in range(64):
            for c in range(channels):
                if (r + c) % every == 0:
                    per = PERIODS[(p * 3 + r + c * 5) % len(PERIODS)]
                    smp = 1 + (c + r // 8) % len(DATAS)
                    effect, param = [(0, 0), (0xA, 0x01), (0x4, 0x34), (0xC, 0x30)][c % 4]
                    body += bytes([(smp & 0xF0) | (per >> 8), per & 0xFF,
                                   ((smp & 0xF) << 4) | effect, param])
                else:
                    body += bytes(4)
    return head + body + b"".join(DATAS)


def main():
    out = sys.argv[1]
    corpus = {"bench8": (8, 16, 2), "bench32": (32, 16, 2)}
    for channels in (4, 6, 8, 16, 32):
        corpus["c%d-short" % channels] = (channels, 2, 2)
        corpus["c%d-long" % channels] = (channels, 40, 8 if channels >= 16 else 2)
    for name, (channels, patterns, every) in corpus.items():
        with open(os.path.join(out, name + ".mod"), "wb") as f:
            f.write(module(channels, patterns, every))
    print(" ".join(corpus))


if __name__ == "__main__":
    main()
