#!/usr/bin/env bash
# Installs the Debian packages zirv needs, when they are missing, in groups:
#   scripts/install-deps.sh run       to build zirv and run it (make run, make build)
#   scripts/install-deps.sh package   run's, and what makes the Debian package (make deb)
#   scripts/install-deps.sh test      all of those, and what the tests need (make test)
# With no group: run.
set -euo pipefail

# Building (the compiler, CMake, the test and benchmark libraries the build links) and
# running: the window and speakers (SDL2), PNG pictures, and ffmpeg for --video and for a
# live run without a display.
run=(cmake ninja-build g++ pkg-config googletest libgtest-dev libgmock-dev libbenchmark-dev
     libsdl2-dev libpng-dev ffmpeg)
# The package's dependencies are found by dpkg-shlibdeps.
package=(dpkg-dev)
# The tests: a virtual X display, the peer module players, clang for the fuzzers, valgrind,
# the formatting check, the page's toolchain, packer (zopfli) and browser, and the install
# check's tools.
test=(xvfb xauth libxtst6 xmp openmpt123 clang libclang-rt-14-dev valgrind clang-format nodejs
      emscripten zopfli chromium man-db desktop-file-utils lintian)

case ${1:-run} in
  run) packages=("${run[@]}") ;;
  package) packages=("${run[@]}" "${package[@]}") ;;
  test) packages=("${run[@]}" "${package[@]}" "${test[@]}") ;;
  *)
    echo "install-deps.sh: unknown group '$1' (run, package or test)" >&2
    exit 2
    ;;
esac

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "installing: ${missing[*]}"
  if [ "$(id -u)" -ne 0 ]; then
    echo "missing packages (${missing[*]}); run as root or install them with apt-get" >&2
    exit 1
  fi
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq "${missing[@]}" >/dev/null
fi
