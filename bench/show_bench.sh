#!/bin/sh
# The whole show headless with no picture or sound output, and with only the WAV file, on the
# Sound Blaster 16 and on the wavetable card: wall time against the virtual time the show took (how many times faster
# than real time), the pictures a second the host computes, and the peak memory (resident
# set) of the process. Each card's run is made several times; the fastest counts.
#
#   bench/show_bench.sh [ZIRV] [RUNS]     ZIRV defaults to build/release/intro/zirv, RUNS to 5
#
# bench/show.sh times one run on the Sound Blaster 16; this one is its side-by-side form.
# Builds nothing. Exits non-zero when a run does not end by itself with exit code 0.
set -eu

root=$(cd "$(dirname "$0")/.." && pwd)
zirv=${1:-$root/build/release/intro/zirv}
runs=${2:-5}
if [ ! -x "$zirv" ]; then
  echo "show_bench.sh: no zirv at $zirv (build it first, or give its path)" >&2
  exit 2
fi
if [ ! -x /usr/bin/time ]; then
  echo "show_bench.sh: needs /usr/bin/time (apt-get install time)" >&2
  exit 2
fi

work=$(mktemp -d "${TMPDIR:-/tmp}/zirv-show-bench-XXXXXX")
trap 'rm -rf "$work"' EXIT INT TERM

printf '%-6s %-7s %9s %9s %9s %10s %9s\n' card output wall virtual speed "frames/s" "peak MB"
for run in "sb16 none" "gus none" "sb16 wav" "gus wav"; do
  set -- $run
  card=$1
  output=$2
  switch=-sb
  [ "$card" = gus ] && switch=-gus
  wav=""
  [ "$output" = wav ] && wav="--wav $work/show.wav"
  best=""
  for i in $(seq "$runs"); do
    rm -rf "$work/c" "$work/show.wav"
    mkdir "$work/c"
    status=0
    start=$(date +%s.%N)
    env -u BLASTER -u ULTRASND /usr/bin/time -f "%M" -o "$work/time.txt" \
      "$zirv" --headless --card "$card" --drive-c "$work/c" --report "$work/report.json" $wav \
      -- "$switch" >"$work/console.txt" 2>&1 </dev/null || status=$?
    end=$(date +%s.%N)
    if [ "$status" -ne 0 ]; then
      echo "show_bench.sh: zirv on $card ended with exit code $status" >&2
      cat "$work/console.txt" >&2
      exit 1
    fi
    wall=$(awk -v a="$start" -v b="$end" 'BEGIN { printf "%.4f", b - a }')
    read -r peak <"$work/time.txt"
    if [ -z "$best" ] || awk -v a="$wall" -v b="$best" 'BEGIN { exit !(a < b) }'; then
      best=$wall
      bestPeak=$peak
      cp "$work/report.json" "$work/best.json"
    fi
  done
  virtual=$(sed -n 's/^ *"virtualSeconds": \([0-9.]*\),$/\1/p' "$work/best.json")
  frames=$(sed -n 's/^ *"frames": \([0-9]*\),$/\1/p' "$work/best.json")
  awk -v card="$card" -v output="$output" -v wall="$best" -v virtual="$virtual" -v frames="$frames" \
    -v peak="$bestPeak" 'BEGIN {
    if (wall <= 0) wall = 0.01
    printf "%-6s %-7s %8.3fs %8.2fs %8.0fx %10.0f %9.1f\n", card, output, wall, virtual, virtual / wall,
           frames / wall, peak / 1024
  }'
done
echo "(fastest of $runs runs per card; peak MB: the largest resident set)"
