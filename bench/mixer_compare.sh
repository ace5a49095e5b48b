#!/bin/sh
# The module player against two independent players, side by side on the same modules and
# the same length of sound, each written to a WAV file:
#   zirv-play --card sb  (the 8-bit card: DMA, interrupts and the program's mixer at 22,222 Hz
#                         mono without interpolation)  against  xmp at 22,050 Hz, mono, nearest
#   zirv-play --card gus (the wavetable card's voices at 44,100 Hz stereo, linear
#                         interpolation)  against  openmpt123 at 44,100 Hz, stereo, 2 taps
# on the intro's module and on an 8- and a 32-channel module written here. Each run is made
# three times; the best processor time (user + system) counts, and the ratio is zirv-play's
# over the peer's (below 1: zirv-play is faster).
#
#   bench/mixer_compare.sh [BUILD-DIR] [SECONDS]
#
# BUILD-DIR defaults to build/release (zirv-play and zirv.mod in it); SECONDS of sound per
# run default to 600 (the songs repeat as often as that takes, on all three players). Builds
# nothing.
set -eu

root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build/release}
seconds=${2:-600}
player=$build/tools/zirv-play/zirv-play
repeats=${REPEATS:-3}

if [ ! -x "$player" ]; then
  echo "mixer_compare.sh: no zirv-play at $player (build it, or give the build folder)" >&2
  exit 2
fi
for peer in xmp openmpt123; do
  if ! command -v "$peer" >/dev/null 2>&1; then
    echo "mixer_compare.sh: $peer is not installed (apt-get install xmp openmpt123)" >&2
    exit 2
  fi
done
if [ ! -x /usr/bin/time ]; then
  echo "mixer_compare.sh: needs /usr/bin/time (apt-get install time)" >&2
  exit 2
fi

work=$(mktemp -d "${TMPDIR:-/tmp}/zirv-mixer-compare-XXXXXX")
trap 'rm -rf "$work"' EXIT INT TERM

# Dense modules: notes on every channel every other row, a looped and a one-shot sample per
# channel pair, volume slides and vibrato, so every channel mixes all the time.
for channels in 8 32; do
  python3 - "$work/bench$channels.mod" "$channels" <<'EOF'
import math, struct, sys
path, channels = sys.argv[1], int(sys.argv[2])
patterns = 16
def sample(n, f):
    return bytes(int(max(-127, min(127, f(i)))) & 0xFF for i in range(n))
datas = [
    sample(8000, lambda i: 90 * math.sin(2 * math.pi * i / 40) + 20 * math.sin(2 * math.pi * i / 7)),
    sample(6000, lambda i: (i % 64) * 3 - 96),
    sample(4000, lambda i: 110 * math.exp(-i / 900) * math.sin(i / 3.0)),
    sample(3000, lambda i: 100 if (i // 25) % 2 else -100),
]
loops = [(1000, 7000), (0, 6000), (0, 0), (0, 3000)]
head = b"mixer bench".ljust(20, b"\0")
for k in range(31):
    if k < len(datas):
        start, end = loops[k]
        length = (end - start) // 2 if end > start else 1
        head += b"s".ljust(22, b"\0") + struct.pack(">HBBHH", len(datas[k]) // 2, 0, 48, start // 2, length)
    else:
        head += bytes(22) + struct.pack(">HBBHH", 0, 0, 0, 0, 1)
tag = b"8CHN" if channels == 8 else b"%dCH" % channels
head += bytes([patterns, 127]) + bytes(range(patterns)) + bytes(128 - patterns) + tag
periods = [856, 762, 678, 640, 570, 508, 453, 428, 381, 339, 320, 285, 254, 226, 214]
body = b""
for p in range(patterns):
    for r in range(64):
        for c in range(channels):
            if (r + c) % 2 == 0:
                per = periods[(p * 3 + r + c * 5) % len(periods)]
                smp = 1 + (c + r // 8) % len(datas)
                effect, param = [(0, 0), (0xA, 0x01), (0x4, 0x34), (0xC, 0x30)][c % 4]
                body += bytes([(smp & 0xF0) | (per >> 8), per & 0xFF, ((smp & 0xF) << 4) | effect, param])
            else:
                body += bytes(4)
open(path, "wb").write(head + body + b"".join(datas))
EOF
done

modules=""
if [ -f "$build/zirv.mod" ]; then
  cp "$build/zirv.mod" "$work/intro.mod"
  modules="intro"
else
  echo "mixer_compare.sh: no intro module at $build/zirv.mod; the written modules only" >&2
fi
modules="$modules bench8 bench32"

# The best of the repeats: wall and processor seconds.
best() {
  out=$1
  shift
  bestCpu=""
  for i in $(seq "$repeats"); do
    /usr/bin/time -f "%e %U %S" -o "$work/time.txt" "$@" >/dev/null 2>"$work/err.txt" || {
      echo "mixer_compare.sh: failed: $*" >&2
      cat "$work/err.txt" >&2
      exit 1
    }
    read -r wall user system <"$work/time.txt"
    cpu=$(awk -v u="$user" -v s="$system" 'BEGIN { printf "%.3f", u + s }')
    if [ -z "$bestCpu" ] || awk -v a="$cpu" -v b="$bestCpu" 'BEGIN { exit !(a < b) }'; then
      bestCpu=$cpu
      bestWall=$wall
    fi
  done
  echo "$bestCpu $bestWall" >"$out"
}

printf '%-8s %-40s %9s %9s %9s %9s %7s\n' module pair "zirv cpu" "peer cpu" "zirv wall" \
  "peer wall" ratio
for m in $modules; do
  mod=$work/$m.mod
  best "$work/sb.t" "$player" --card sb --seconds "$seconds" --wav "$work/sb.wav" "$mod"
  best "$work/xmp.t" xmp --quiet --norc --nocmd --frequency 22050 --mono --interpolation nearest \
    --loop -t "$seconds" --output-file "$work/xmp.wav" "$mod"
  best "$work/gus.t" "$player" --card gus --seconds "$seconds" --wav "$work/gus.wav" "$mod"
  best "$work/mpt.t" openmpt123 -q --batch --samplerate 44100 --channels 2 --filter 2 --no-float \
    --repeat -1 --end-time "$seconds" --force -o "$work/mpt.wav" "$mod"
  for pair in "sb.t xmp.t sb-vs-xmp(22kHz,mono,nearest)" "gus.t mpt.t gus-vs-openmpt(44.1kHz,stereo,linear)"; do
    set -- $pair
    read -r zc zw <"$work/$1"
    read -r pc pw <"$work/$2"
    ratio=$(awk -v a="$zc" -v b="$pc" 'BEGIN { if (b > 0) printf "%.2f", a / b; else print "-" }')
    printf '%-8s %-40s %8ss %8ss %8ss %8ss %7s\n' "$m" "$3" "$zc" "$pc" "$zw" "$pw" "$ratio"
  done
done
echo "($seconds s of sound per run, best of $repeats; ratio = zirv-play cpu / peer cpu)"
