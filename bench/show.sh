#!/bin/sh
# Times the whole show headless, with no picture or sound output: wall time against the
# virtual time the show took, and how many times faster than real time that is.
#
#   bench/show.sh [ZIRV]     ZIRV defaults to build/release/intro/zirv
#
# Builds nothing. Exits non-zero when the run does not end by itself with exit code 0.
set -eu

root=$(cd "$(dirname "$0")/.." && pwd)
zirv=${1:-$root/build/release/intro/zirv}
if [ ! -x "$zirv" ]; then
  echo "show.sh: no zirv at $zirv (build it first, or give its path)" >&2
  exit 2
fi

work=$(mktemp -d "${TMPDIR:-/tmp}/zirv-show-bench-XXXXXX")
trap 'rm -rf "$work"' EXIT INT TERM
mkdir "$work/c"

start=$(date +%s.%N)
status=0
env -u BLASTER -u ULTRASND "$zirv" --headless --card sb16 --drive-c "$work/c" \
  --report "$work/report.json" -- -sb >"$work/console.txt" 2>&1 </dev/null || status=$?
end=$(date +%s.%N)

if [ "$status" -ne 0 ]; then
  echo "show.sh: zirv ended with exit code $status" >&2
  cat "$work/console.txt" >&2
  exit 1
fi
virtual=$(sed -n 's/^ *"virtualSeconds": \([0-9.]*\),$/\1/p' "$work/report.json")
if [ -z "$virtual" ]; then
  echo "show.sh: the report gives no virtual time" >&2
  exit 1
fi

awk -v start="$start" -v end="$end" -v virtual="$virtual" 'BEGIN {
  wall = end - start
  printf "wall time     %8.3f s\n", wall
  printf "virtual time  %8.3f s\n", virtual
  if (wall > 0) printf "speed         %8.1f x real time\n", virtual / wall
}'
