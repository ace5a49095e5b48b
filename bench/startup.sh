#!/bin/sh
# Start-up cost of the executables where no window or speaker is used: the shared libraries
# each loads (ldd, and what the dynamic loader really maps with LD_DEBUG=libs) and the wall time
# of `zirv-play --info` and `zirv --help`, next to /bin/true and to a trivial C++ program built
# on the spot. Uses hyperfine when installed, else the best and median of a loop.
#
#   bench/startup.sh [BUILD]      BUILD defaults to build/release; give two to compare
set -eu

root=$(cd "$(dirname "$0")/.." && pwd)
runs=${RUNS:-200}

# Best and median wall time (ms) of RUNS runs of a command, each started with posix_spawn and
# waited for, so that the timer's own cost stays well under a millisecond.
loop_time() {
  python3 - "$runs" "$@" <<'PY'
import os, sys, time
runs = int(sys.argv[1]); cmd = sys.argv[2:]
null = os.open(os.devnull, os.O_WRONLY)
actions = [(os.POSIX_SPAWN_DUP2, null, 1), (os.POSIX_SPAWN_DUP2, null, 2)]
times = []
for _ in range(runs):
    t = time.perf_counter()
    pid = os.posix_spawn(cmd[0], cmd, os.environ, file_actions=actions)
    os.waitpid(pid, 0)
    times.append((time.perf_counter() - t) * 1000)
times.sort()
print(f"best {times[0]:.2f} ms  median {times[len(times)//2]:.2f} ms")
PY
}

measure() { # label command...
  label=$1
  shift
  if command -v hyperfine >/dev/null 2>&1; then
    hyperfine -N -w 20 -r "$runs" --export-json /dev/stdout "$@" 2>/dev/null |
      python3 -c 'import json,sys; r=json.load(sys.stdin)["results"][0]; print(f"best {r[\"min\"]*1000:.2f} ms  median {r[\"median\"]*1000:.2f} ms")' |
      sed "s|^|  $label: |"
  else
    printf '  %s: %s\n' "$label" "$(loop_time "$@")"
  fi
}

libraries() { # label command...
  label=$1
  shift
  ldd_count=$(ldd "$1" | wc -l)
  loaded=$(LD_DEBUG=libs "$@" 2>&1 >/dev/null | grep -c 'calling init:' || true)
  window=$(LD_DEBUG=libs "$@" 2>&1 >/dev/null | grep 'calling init:' |
           grep -ciE 'sdl|pulse|x11|xcb|asound|wayland' || true)
  printf '  %s: ldd %s, loaded %s, of them window/audio %s\n' "$label" "$ldd_count" "$loaded" "$window"
}

one_build() {
  build=$1
  zirv=$build/intro/zirv
  play=$build/tools/zirv-play/zirv-play
  module=$build/zirv.mod
  for f in "$zirv" "$play" "$module"; do
    if [ ! -e "$f" ]; then
      echo "startup.sh: $f is missing (build first, or give the build folder)" >&2
      exit 2
    fi
  done
  work=$(mktemp -d "${TMPDIR:-/tmp}/zirv-startup-XXXXXX")
  echo "$build"
  echo " shared libraries"
  libraries "zirv-play --info" "$play" --info "$module"
  libraries "zirv --help" "$zirv" --help
  libraries "zirv-play --wav" "$play" --seconds 0.1 --wav "$work/a.wav" "$module"
  rm -f "$work/a.wav"
  echo " start-up time"
  measure "/bin/true" /bin/true
  # The floor for a program in C++: one line through the standard library, built here.
  if command -v c++ >/dev/null 2>&1 &&
     printf '#include <iostream>\nint main() { std::cout << "zirv\\n"; }\n' >"$work/trivial.cpp" &&
     c++ -O2 -o "$work/trivial" "$work/trivial.cpp" 2>/dev/null; then
    measure "trivial C++ program" "$work/trivial"
  fi
  measure "zirv-play --info" "$play" --info "$module"
  measure "zirv --help" "$zirv" --help
  rm -rf "$work"
}

if [ $# -eq 0 ]; then set -- "$root/build/release"; fi
for b in "$@"; do one_build "$b"; done
