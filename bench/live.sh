#!/bin/sh
# The live window's pacing: runs the show in its window on a virtual display (Xvfb, SDL's
# dummy audio driver) for a number of seconds of show time, then Escape, and reports how well
# the wall clock was kept, the processor time it cost and what the live host had to drop.
#
#   bench/live.sh [SECONDS] [ZIRV] [OPTION...]
#
# SECONDS defaults to 30, ZIRV to build/release/intro/zirv; the options go to zirv as they are
# (bench/live.sh 30 build/release/intro/zirv --inspect --scale 3: the window with its
# inspector panel).
#
# Builds nothing. Exits non-zero when the run does not end with exit code 0.
set -eu

root=$(cd "$(dirname "$0")/.." && pwd)
show=${1:-30}
zirv=${2:-$root/build/release/intro/zirv}
shift $(($# < 2 ? $# : 2))
if [ ! -x "$zirv" ]; then
  echo "live.sh: no zirv at $zirv (build it first, or give its path)" >&2
  exit 2
fi
if ! command -v Xvfb >/dev/null 2>&1; then
  echo "live.sh: needs Xvfb (Debian: apt-get install xvfb)" >&2
  exit 2
fi

work=$(mktemp -d "${TMPDIR:-/tmp}/zirv-live-bench-XXXXXX")
xvfb=""
cleanup() {
  if [ -n "$xvfb" ]; then kill "$xvfb" 2>/dev/null || true; fi
  rm -rf "$work"
}
trap cleanup EXIT INT TERM
mkdir "$work/c"

# The first free display number from 80 up.
n=80
while [ -e "/tmp/.X$n-lock" ] || [ -e "/tmp/.X11-unix/X$n" ]; do n=$((n + 1)); done
Xvfb ":$n" -screen 0 1280x1024x24 -nolisten tcp >/dev/null 2>&1 &
xvfb=$!
i=0
while [ ! -e "/tmp/.X11-unix/X$n" ] && [ $i -lt 100 ]; do sleep 0.05; i=$((i + 1)); done

status=0
env -u BLASTER -u ULTRASND DISPLAY=":$n" SDL_AUDIODRIVER=dummy ZIRV_LIVE_STATS=1 \
  /usr/bin/time -f "time %e %U %S %M" -o "$work/time.txt" \
  "$zirv" --drive-c "$work/c" --report "$work/report.json" --press "esc@$show" "$@" -- -gus \
  >"$work/console.txt" 2>"$work/stderr.txt" </dev/null || status=$?
if [ "$status" -ne 0 ]; then
  echo "live.sh: zirv ended with exit code $status" >&2
  cat "$work/stderr.txt" >&2
  exit 1
fi

virtual=$(sed -n 's/^ *"virtualSeconds": \([0-9.]*\),$/\1/p' "$work/report.json")
grep '^zirv live:' "$work/stderr.txt" | sed 's/^zirv live: /live host     /' || true
awk -v virtual="$virtual" '$1 == "time" {
  wall = $2; cpu = $3 + $4
  printf "wall time     %8.3f s\n", wall
  printf "virtual time  %8.3f s\n", virtual
  printf "pacing        %+8.3f s (wall minus virtual)\n", wall - virtual
  share = wall > 0 ? 100 * cpu / wall : 0
  printf "cpu           %8.3f s (%.1f%% of one core)\n", cpu, share
  printf "memory        %8.1f MB at most\n", $5 / 1024
}' "$work/time.txt"
