#!/usr/bin/env bash
# The installation as a user meets it. Installs the build into a staging folder, copies the
# installed tree to another folder and runs the programs there (help, version, a one-second
# headless capture, zirv-play --info, the window under a virtual X display and the speakers,
# with no fallback to a headless render), renders both manual pages, validates the desktop
# entry, tries the shell completion, builds the Debian package and shows its dependencies and
# files, and runs lintian on it. As root it also installs the package with apt-get, runs the
# installed zirv once and purges it again.
#
#   scripts/check-install.sh [BUILD]      BUILD defaults to build/release, built already
#
# Ends with "install check: N passed, N failed"; exits 1 when a check failed.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$root/build/release}" && pwd)
version=$(sed -n 's/^project(zirv VERSION \([0-9.]*\).*/\1/p' "$root/CMakeLists.txt")
for f in "$build/intro/zirv" "$build/tools/zirv-play/zirv-play" "$build/zirv.mod"; do
  if [ ! -e "$f" ]; then
    echo "check-install.sh: $f is missing (build first)" >&2
    exit 2
  fi
done

work=$(mktemp -d "${TMPDIR:-/tmp}/zirv-install-XXXXXX")
xvfb=
cleanup() {
  if [ -n "$xvfb" ]; then
    kill "$xvfb" 2>/dev/null || true
    wait "$xvfb" 2>/dev/null || true
  fi
  rm -rf "$work"
}
trap cleanup EXIT

passed=0
failed=0
# check NAME COMMAND...: runs the command; says ok, or FAILED with the end of what it printed.
check() {
  local name=$1 out
  shift
  if out=$("$@" 2>&1); then
    passed=$((passed + 1))
    echo "ok: $name"
  else
    failed=$((failed + 1))
    echo "FAILED: $name"
    printf '%s\n' "$out" | tail -n 20 | sed 's/^/    /'
  fi
}
# has TEXT PATTERN: the text holds the extended regular expression.
has() { grep -Eq -- "$2" <<<"$1"; }

# ---- Install into a staging folder, then move the tree away from it --------------------------
DESTDIR="$work/stage" cmake --install "$build" --prefix /usr >"$work/install.log"
mkdir -p "$work/elsewhere" "$work/run"
cp -a "$work/stage/usr" "$work/elsewhere/zirv"
rm -rf "$work/stage"
tree=$work/elsewhere/zirv
zirv=$tree/bin/zirv
play=$tree/bin/zirv-play
cd "$work/run"
unset BLASTER ULTRASND
echo "installed files:"
(cd "$tree" && find . -type f | sort | sed 's|^\.|    /usr|')

# ---- The programs ------------------------------------------------------------------------------
help_is() { # PROGRAM ARG FIRST-LINE-PATTERN: the help, on standard output, exit 0
  local out
  out=$("$1" "$2") && has "$out" "$3" && [ "$out" = "$("$1" --help)" ]
}
check "zirv -h" help_is "$zirv" -h '^usage: zirv \[OPTIONS\]'
check "zirv --help lists the window's keys" \
  bash -c '"$1" --help | grep -q "^Keys in the window:" && "$1" --help | grep -q "Page Down"' \
  _ "$zirv"
check "zirv-play -h" help_is "$play" -h '^Usage: zirv-play'
version_is() { # PROGRAM
  local out
  out=$("$1" --version) && has "$out" "^$(basename "$1") $version( \(git [^)]*\))?$"
}
check "zirv --version" version_is "$zirv"
check "zirv-play --version" version_is "$play"
echo "    $("$zirv" --version)"

capture() {
  "$zirv" --headless --card sb16 --seconds 1 --wav one.wav --video one.mp4 -sb >/dev/null &&
    [ -s one.wav ] && [ -s one.mp4 ]
}
check "a one-second headless capture (WAV and video)" capture
check "zirv-play --info" bash -c '"$1" --info "$2" | grep -q "^channels: 8$"' _ "$play" \
  "$build/zirv.mod"

# ---- The window and the speakers, under a virtual X display ----------------------------------
start_xvfb() {
  local n
  for n in $(seq 90 130); do
    [ -e "/tmp/.X$n-lock" ] || [ -e "/tmp/.X11-unix/X$n" ] && continue
    Xvfb ":$n" -screen 0 1024x768x24 -nolisten tcp >/dev/null 2>&1 &
    xvfb=$!
    for _ in $(seq 100); do
      [ -e "/tmp/.X11-unix/X$n" ] && {
        display=:$n
        return 0
      }
      kill -0 "$xvfb" 2>/dev/null || break
      sleep 0.05
    done
    kill "$xvfb" 2>/dev/null || true
    wait "$xvfb" 2>/dev/null || true
    xvfb=
  done
  return 1
}
live() { # in a folder of its own, which a fallback to a headless render would write into
  local err
  mkdir -p "$work/live" && cd "$work/live" || return 1
  err=$(DISPLAY=$display SDL_AUDIODRIVER=dummy timeout 30 "$zirv" --seconds 2 -gus 2>&1 >/dev/null) ||
    return 1
  printf '%s' "$err"
  ! has "$err" 'missing|rendering headless' && [ -z "$(ls -A)" ]
}
speakers() {
  SDL_AUDIODRIVER=dummy "$play" --seconds 0.5 "$build/zirv.mod" </dev/null
}
if command -v Xvfb >/dev/null && start_xvfb; then
  check "the window, with its module found from the copied tree" live
else
  failed=$((failed + 1))
  echo "FAILED: the window: Xvfb is not installed or would not start"
fi
check "the speakers of zirv-play" speakers

# ---- Manual pages, desktop entry, completion, release notes ------------------------------------
manual() { # PAGE: renders with no warning
  local out err
  out=$(MANWIDTH=80 man --warnings -l "$1" 2>"$work/man.err" | cat) && err=$(cat "$work/man.err") &&
    printf '%s' "$err" && [ -z "$err" ] && has "$out" '^EXIT STATUS' && has "$out" '^EXAMPLES'
}
check "man -l zirv.1" manual "$tree/share/man/man1/zirv.1.gz"
check "man -l zirv-play.1" manual "$tree/share/man/man1/zirv-play.1.gz"
desktop() {
  local out
  out=$(desktop-file-validate "$tree/share/applications/zirv.desktop") && printf '%s' "$out" &&
    [ -z "$out" ] && [ -s "$tree/share/icons/hicolor/48x48/apps/zirv.png" ]
}
check "desktop-file-validate, and the icon" desktop
completes() { # FILE FUNCTION EXPECTED WORDS...: the completion of the words offers EXPECTED
  bash -c 'source "$1"; f=$2; want=$3; shift 3; COMP_WORDS=("$@"); COMP_CWORD=$(($# - 1));
           "$f"; printf "%s\n" "${COMPREPLY[@]}" | grep -qx -- "$want"' _ "$@"
}
completions=$tree/share/bash-completion/completions
check "completion: zirv --ca" completes "$completions/zirv" _zirv --card "$zirv" --ca
check "completion: zirv --card g" completes "$completions/zirv" _zirv gus "$zirv" --card g
check "completion: zirv --headless -g" completes "$completions/zirv" _zirv -gus "$zirv" \
  --headless -g
check "completion: zirv-play --in" completes "$completions/zirv-play" _zirv_play --info \
  "$play" --in
check "the release notes are of this version" \
  bash -c 'gzip -dc "$1" | head -n 1 | grep -q "^zirv ($2) "' _ \
  "$tree/share/doc/zirv/changelog.gz" "$version"

# ---- The Debian package ------------------------------------------------------------------------
package() {
  (cd "$build" && cpack -G DEB >"$work/cpack.log" 2>&1) || {
    cat "$work/cpack.log"
    return 1
  }
  [ -s "$build/package/zirv_${version}_amd64.deb" ] || ls "$build/package/zirv_${version}_"*.deb
}
rm -f "$build/package/zirv_${version}_"*.deb
check "the package builds" package
deb=$(ls "$build/package/zirv_${version}_"*.deb 2>/dev/null | head -n 1)
if [ -n "$deb" ]; then
  depends=$(dpkg-deb -f "$deb" Depends)
  echo "    $(basename "$deb"): $(stat -c %s "$deb") bytes, installed $(dpkg-deb -f "$deb" \
    Installed-Size) KB"
  echo "    Depends: $depends"
  check "its dependencies: SDL2, libpng, ffmpeg" \
    bash -c 'for d in libsdl2-2.0-0 libpng16-16 ffmpeg libc6; do grep -q "\\b$d\\b" <<<"$1" ||
             { echo "no $d in $1"; exit 1; }; done' _ "$depends"
  contents=$(dpkg-deb -c "$deb" | awk '{ print $6 }')
  check "its files" bash -c 'for f in ./usr/bin/zirv ./usr/bin/zirv-play ./usr/lib/zirv/zirv-live.so \
           ./usr/share/man/man1/zirv.1.gz ./usr/share/applications/zirv.desktop \
           ./usr/share/doc/zirv/copyright; do grep -qx -- "$f" <<<"$1" || { echo "no $f"; exit 1; }; done' \
    _ "$contents"
  if command -v lintian >/dev/null; then
    lint() {
      local status=0
      lintian -I --fail-on error,warning "$deb" >"$work/lintian.txt" 2>&1 || status=$?
      grep -v '^running with root privileges' "$work/lintian.txt" | sed 's/^/    lintian: /' >&3
      return "$status"
    }
    exec 3>&1
    check "lintian finds no error or warning" lint
    exec 3>&-
  else
    failed=$((failed + 1))
    echo "FAILED: lintian is not installed"
  fi
  # As root: the package as a user installs it, the installed zirv once, then away again.
  if [ "$(id -u)" -eq 0 ] && command -v apt-get >/dev/null; then
    if dpkg-query -W -f='${Status}' zirv 2>/dev/null | grep -q "install ok installed" ||
      [ -e /usr/bin/zirv ]; then
      echo "skipped: apt-get install (a zirv is installed on this machine already)"
    else
      mkdir -p "$work/apt" && chmod 755 "$work" "$work/apt" && cp "$deb" "$work/apt/"
      apt_install() {
        DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "$work/apt/$(basename "$deb")" \
          >"$work/apt.log" 2>&1 || {
          cat "$work/apt.log"
          return 1
        }
        /usr/bin/zirv --version && /usr/bin/zirv --headless --card gus --seconds 1 \
          --wav "$work/run/installed.wav" -gus >/dev/null && [ -s "$work/run/installed.wav" ] &&
          man -w zirv >/dev/null
      }
      purge() {
        DEBIAN_FRONTEND=noninteractive apt-get purge -y -qq zirv >"$work/apt.log" 2>&1 || {
          cat "$work/apt.log"
          return 1
        }
        [ ! -e /usr/bin/zirv ] && [ ! -e /usr/lib/zirv ] && ! dpkg-query -W zirv >/dev/null 2>&1
      }
      check "apt-get install ./$(basename "$deb"), and the installed zirv runs" apt_install
      check "apt-get purge zirv leaves nothing" purge
    fi
  fi
fi

echo "install check: $passed passed, $failed failed"
[ "$failed" -eq 0 ]
