#!/bin/sh
# Renders one module to a WAV file twice: with zirv-play through the 16-bit Sound Blaster (the
# whole virtual PC: card, DMA, interrupts, the program's mixer at 22,222 Hz mono without
# interpolation) and with Debian's xmp at matched settings (22,050 Hz, mono, nearest-sample
# resampling), and prints both times and their ratio.
#
#   bench/sb_mixer.sh [ZIRV-PLAY] [MODULE]
#
# ZIRV-PLAY defaults to build/release/tools/zirv-play/zirv-play; without MODULE an 8-channel
# module of about four minutes is written first.
set -eu

here=$(cd "$(dirname "$0")/.." && pwd)
player=${1:-$here/build/release/tools/zirv-play/zirv-play}
module=${2:-}

if [ ! -x "$player" ]; then
  echo "sb_mixer.sh: no zirv-play at $player (build it, or give its path)" >&2
  exit 1
fi
if ! command -v xmp >/dev/null 2>&1; then
  echo "sb_mixer.sh: xmp is not installed (apt-get install xmp)" >&2
  exit 1
fi

work=$(mktemp -d "${TMPDIR:-/tmp}/sb-mixer-XXXXXX")
trap 'rm -rf "$work"' EXIT

if [ -z "$module" ]; then
  module=$work/bench.mod
  # 8 channels, 32 patterns of 64 rows at speed 6: 245 seconds. Two looped samples and a
  # one-shot, notes on every channel every other row so that all eight mix all the time.
  python3 - "$module" <<'EOF'
import math, struct, sys
channels, patterns = 8, 32
def sample(n, f):
    return bytes(int(max(-127, min(127, f(i)))) & 0xFF for i in range(n))
datas = [
    sample(8000, lambda i: 90 * math.sin(2 * math.pi * i / 40) + 20 * math.sin(2 * math.pi * i / 7)),
    sample(6000, lambda i: (i % 64) * 3 - 96),
    sample(4000, lambda i: 110 * math.exp(-i / 900) * math.sin(i / 3.0)),
]
loops = [(1000, 7000), (0, 6000), (0, 0)]
head = b"bench".ljust(20, b"\0")
for k in range(31):
    if k < len(datas):
        start, end = loops[k]
        length = (end - start) // 2 if end > start else 1
        head += b"s".ljust(22, b"\0") + struct.pack(">HBBHH", len(datas[k]) // 2, 0, 48, start // 2, length)
    else:
        head += bytes(22) + struct.pack(">HBBHH", 0, 0, 0, 0, 1)
head += bytes([patterns, 127]) + bytes(range(patterns)) + bytes(128 - patterns) + b"8CHN"
periods = [856, 762, 678, 640, 570, 508, 453, 428, 381, 339, 320, 285, 254, 226, 214]
body = b""
for p in range(patterns):
    for r in range(64):
        for c in range(channels):
            if (r + c) % 2 == 0:
                per = periods[(p * 3 + r + c * 5) % len(periods)]
                smp = 1 + (c + r // 8) % 3
                effect, param = (0xA, 0x01) if c % 4 == 3 else (0, 0)
                body += bytes([(smp & 0xF0) | (per >> 8), per & 0xFF, ((smp & 0xF) << 4) | effect, param])
            else:
                body += bytes(4)
open(sys.argv[1], "wb").write(head + body + b"".join(datas))
EOF
fi

now() { date +%s.%N; }

start=$(now)
"$player" --card sb16 --wav "$work/zirv.wav" "$module"
mid=$(now)
xmp --quiet --norc --nocmd --frequency 22050 --mono --interpolation nearest \
  --output-file "$work/xmp.wav" "$module"
end=$(now)

python3 - "$start" "$mid" "$end" "$work/zirv.wav" "$work/xmp.wav" <<'EOF'
import sys, wave
start, mid, end = (float(v) for v in sys.argv[1:4])
def seconds(path):
    with wave.open(path) as w:
        return w.getnframes() / w.getframerate()
zirv, xmp = mid - start, end - mid
print(f"zirv-play --card sb16 --wav: {zirv:.3f} s for {seconds(sys.argv[4]):.1f} s of sound")
print(f"xmp -f 22050 -m -i nearest:  {xmp:.3f} s for {seconds(sys.argv[5]):.1f} s of sound")
print(f"time ratio zirv-play / xmp: {zirv / xmp:.2f}")
EOF
