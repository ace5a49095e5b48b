#!/bin/sh
# Prints the md5 digests of everything a headless run writes, so a change that must not change
# behaviour can be checked: record the digests before it, run again after, and diff the two.
#
#   bench/digests.sh [BUILD] > before.txt      BUILD defaults to build/release
#
# Covers the whole show on the SB16 and on the GUS (every picture via --frames, the WAV, the port
# trace, its accesses alone, and the report) and a zirv-play WAV of the intro's own module on
# every card kind. The report names the drive C folder, which differs from run to run, so that
# line is left out.
set -eu

root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build/release}
zirv=$build/intro/zirv
play=$build/tools/zirv-play/zirv-play
module=$build/zirv.mod
for f in "$zirv" "$play" "$module"; do
  if [ ! -e "$f" ]; then
    echo "digests.sh: $f is missing (build first, or give the build folder)" >&2
    exit 2
  fi
done

work=$(mktemp -d "${TMPDIR:-/tmp}/zirv-digests-XXXXXX")
trap 'rm -rf "$work"' EXIT INT TERM

show() { # card switch
  dir=$work/$1
  mkdir -p "$dir/c"
  env -u BLASTER -u ULTRASND "$zirv" --headless --card "$1" --drive-c "$dir/c" \
    --frames "$dir/frames" --wav "$dir/show.wav" --trace "$dir/show.trace" \
    --report "$dir/report.json" -- "$2" >"$dir/console.txt" 2>&1 </dev/null
  frames=$(cd "$dir/frames" && ls | wc -l)
  echo "$1 frames $frames $(cd "$dir/frames" && cat $(ls) | md5sum | cut -d' ' -f1)"
  echo "$1 wav $(md5sum <"$dir/show.wav" | cut -d' ' -f1)"
  echo "$1 trace $(md5sum <"$dir/show.trace" | cut -d' ' -f1)"
  # The first five fields of a trace line are its time and access; what follows names it.
  echo "$1 trace-accesses $(awk '$3 ~ /^(in|out|inw|outw)$/ { print $1, $2, $3, $4, $5; next } { print }' \
    "$dir/show.trace" | md5sum | cut -d' ' -f1)"
  echo "$1 report $(grep -v '"driveCFolder"' "$dir/report.json" | md5sum | cut -d' ' -f1)"
  echo "$1 console $(md5sum <"$dir/console.txt" | cut -d' ' -f1)"
}

show sb16 -sb >"$work/sb16.txt" &
show gus -gus >"$work/gus.txt" &
wait
cat "$work/sb16.txt" "$work/gus.txt"

for card in sb sbpro sb16 gus gus-pit; do
  "$play" --card "$card" --seconds 40 --wav "$work/play-$card.wav" "$module" >/dev/null 2>&1
  echo "zirv-play $card wav $(md5sum <"$work/play-$card.wav" | cut -d' ' -f1)"
done
