#!/bin/sh
# Builds the fuzz targets with clang (libFuzzer, ASan, UBSan) in their own folder.
#
#   fuzz/build.sh [BUILD-DIR]      BUILD-DIR defaults to build/fuzz
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
out=${1:-$root/build/fuzz}
cxx=${CXX_FUZZ:-$(command -v clang++ || command -v clang++-14 || true)}
cc=${CC_FUZZ:-$(command -v clang || command -v clang-14 || true)}
if [ -z "$cxx" ] || [ -z "$cc" ]; then
  echo "fuzz/build.sh: clang is not installed (apt-get install clang libclang-rt-14-dev)" >&2
  exit 2
fi
cmake -S "$root/fuzz" -B "$out" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_CXX_COMPILER="$cxx" -DCMAKE_C_COMPILER="$cc" >/dev/null
cmake --build "$out" -j "${JOBS:-$(nproc)}"
