#!/bin/sh
# The module player against two independent players, side by side on the same modules and
# the same length of sound, each written to a WAV file:
#   zirv-play --card sb  (the 8-bit card: DMA, interrupts and the program's mixer at 22,222 Hz
#                         mono without interpolation)  against  xmp at 22,050 Hz, mono, nearest
#   zirv-play --card gus (the wavetable card's voices at 44,100 Hz stereo, linear
#                         interpolation)  against  openmpt123 at 44,100 Hz, stereo, 2 taps
# on the intro's module and on the modules bench/module_corpus.py writes (4 to 32 channels,
# short and long songs). Each run is made three times; the best processor time (user +
# system) counts, and the ratio is zirv-play's over the peer's (below 1: zirv-play is
# faster). The last lines give each pair's median, smallest and largest ratio.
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

# The corpus: the dense 8- and 32-channel modules and short and long songs of 4, 6, 8, 16
# and 32 channels, written by bench/module_corpus.py.
corpus=$(python3 "$root/bench/module_corpus.py" "$work")

modules=""
if [ -f "$build/zirv.mod" ]; then
  cp "$build/zirv.mod" "$work/intro.mod"
  modules="intro"
else
  echo "mixer_compare.sh: no intro module at $build/zirv.mod; the written modules only" >&2
fi
modules="$modules $corpus"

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

printf '%-10s %-40s %9s %9s %9s %9s %7s\n' module pair "zirv cpu" "peer cpu" "zirv wall" \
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
    printf '%-10s %-40s %8ss %8ss %8ss %8ss %7s\n' "$m" "$3" "$zc" "$pc" "$zw" "$pw" "$ratio"
    echo "$ratio" >>"$work/ratios-${1%.t}"
  done
done
for pair in "sb sb-vs-xmp" "gus gus-vs-openmpt"; do
  set -- $pair
  sort -n "$work/ratios-$1" | awk -v name="$2" '{ r[NR] = $1 } END {
    if (NR == 0) exit
    median = NR % 2 ? r[(NR + 1) / 2] : (r[NR / 2] + r[NR / 2 + 1]) / 2
    printf "%-10s %-40s median %.2f  range %.2f-%.2f  (%d modules)\n", "all", name, median, r[1], r[NR], NR
  }'
done
echo "($seconds s of sound per run, best of $repeats; ratio = zirv-play cpu / peer cpu)"
