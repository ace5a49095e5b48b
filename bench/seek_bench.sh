#!/bin/sh
# How long a seek takes: the virtual PC from power-on to the target with nothing attached, then
# one picture and its sound. This is the whole cost of --start, and of a seek back in the live
# window (a seek forward runs only the part from where the show stood). For each card kind, a
# seek to 140 s and to the end of the show (a target past it), the best of five runs.
#
#   bench/seek_bench.sh [ZIRV]      ZIRV defaults to build/release/intro/zirv
set -eu

root=$(cd "$(dirname "$0")/.." && pwd)
zirv=${1:-$root/build/release/intro/zirv}
if [ ! -x "$zirv" ]; then
  echo "seek_bench.sh: $zirv is missing (build first, or name it)" >&2
  exit 2
fi
work=$(mktemp -d "${TMPDIR:-/tmp}/zirv-seek-XXXXXX")
trap 'rm -rf "$work"' EXIT INT TERM

now() { date +%s.%N; }

# best CARD SWITCH START SECONDS: the shortest of five wall times, in seconds.
best() {
  shortest=""
  for _ in 1 2 3 4 5; do
    began=$(now)
    env -u BLASTER -u ULTRASND "$zirv" --headless --card "$1" --drive-c "$work" \
      --start "$3" --seconds "$4" --wav "$work/clip.wav" -- "$2" >/dev/null 2>&1 </dev/null
    ended=$(now)
    took=$(echo "$ended - $began" | bc -l)
    if [ -z "$shortest" ] || [ "$(echo "$took < $shortest" | bc -l)" = 1 ]; then shortest=$took; fi
    rm -f "$work/clip.wav"
  done
  printf '%.3f' "$shortest"
}

printf '%-8s %14s %14s\n' card "to 140 s" "to the end"
for kind in sb:-sb sbpro:-sb sb16:-sb gus:-gus gus-pit:-gus; do
  card=${kind%%:*}
  switch=${kind##*:}
  to140=$(best "$card" "$switch" 140 140.05)
  # The show ends on its own at about 146 s: a target past it runs all of it unseen.
  toEnd=$(best "$card" "$switch" 1000 0)
  printf '%-8s %12s s %12s s\n' "$card" "$to140" "$toEnd"
done
