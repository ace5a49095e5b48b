#!/bin/sh
# Every speed figure of the program in one run, one after another on the same machine:
#   the whole show headless on both cards, with no output and with --wav (speed over real
#     time, pictures a second, peak memory)               bench/show_bench.sh
#   the composition time of every picture (median, 99th percentile, largest)
#                                                          frame_time_bench
#   zirv-play against xmp and openmpt123 on the intro's module and a written corpus, per
#     module and the median                                bench/mixer_compare.sh
#   a seek to 140 s and to the end of the show on every card      bench/seek_bench.sh
#   a one-minute live run in a window on a virtual X display (processor share), without and
#     with the inspector shown                             bench/live.sh
#   the inspector's work at every picture, per picture and as a share of a core
#                                                          inspector_bench
#   start-up: the libraries each program loads and the time of zirv-play --info and
#     zirv --help next to /bin/true and a trivial C++ program   bench/startup.sh
#
#   bench/speed.sh [BUILD-DIR]      BUILD-DIR defaults to build/release
#
# Builds nothing; a part whose program or tool is missing says so and the rest goes on.
set -u

root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build/release}
status=0

part() {
  echo
  echo "== $1"
}

part "whole show, headless"
"$root/bench/show_bench.sh" "$build/intro/zirv" 5 || status=1

part "seek (--start) to 140 s and to the end"
"$root/bench/seek_bench.sh" "$build/intro/zirv" || status=1

part "composition time of a picture (headless, in process)"
if [ -x "$build/bench/frame_time_bench" ]; then
  "$build/bench/frame_time_bench" --benchmark_counters_tabular=true 2>/dev/null | grep -v '^\*\*\*' ||
    status=1
else
  echo "no $build/bench/frame_time_bench (a build with ZIRV_BENCHMARKS=ON makes it)"
fi

part "zirv-play against xmp and openmpt123"
"$root/bench/mixer_compare.sh" "$build" || status=1

part "live window, one minute (Xvfb)"
"$root/bench/live.sh" 60 "$build/intro/zirv" || status=1

part "the live window's inspector: its work at every picture (in process)"
if [ -x "$build/bench/inspector_bench" ]; then
  "$build/bench/inspector_bench" --benchmark_counters_tabular=true 2>/dev/null | grep -v '^\*\*\*' ||
    status=1
else
  echo "no $build/bench/inspector_bench (a build with ZIRV_BENCHMARKS=ON makes it)"
fi

part "live window with the inspector shown, one minute (Xvfb)"
"$root/bench/live.sh" 60 "$build/intro/zirv" --inspect || status=1

part "start-up"
"$root/bench/startup.sh" "$build" || status=1

exit "$status"
