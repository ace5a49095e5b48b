#!/usr/bin/env bash
# Checks that the floors and layers point one way, by the includes of every source file.
#
# The program (written as for DOS) sees the virtual PC through platform/pc.h alone:
#   memory   -> platform/pc.h
#   player   -> memory, platform/pc.h
#   sound    -> player, memory, platform/pc.h
#   graphics -> platform/pc.h (never the intro)
#   intro    -> graphics, player, sound, memory, platform/pc.h
#   zirv-play's program part -> sound, player, memory, platform/pc.h (it runs inside the virtual PC)
# The virtual PC (platform/) knows nothing of the program or of the front ends, and inside it:
#   machine/ (the core: clock, bus, scheduler, interrupts, memory) -> machine/, pc.h and the
#     interrupt controllers alone: no other device, no firmware, no board
#   devices/ -> machine/, devices/ (never firmware or board)
#   firmware/ -> machine/, devices/, firmware/ (never board)
#   board/ and the face stand above all three
# The front ends (front/, zirv-play's host/, the gallery, each executable's main.cpp) see the
# virtual PC through platform/face.h alone: no machine, device, firmware or board header.
# SDL only in front/native/; no ffmpeg anywhere in platform/. One restart mechanism for the
# viewer (front/core/viewer_session).
# LAYER/internal/ (the steps a layer keeps to itself) only from LAYER's own sources: no other
# layer, no tool, no front end (main.cpp included) reaches it; tests, bench and fuzz may.
# Prints every offending include and exits 1 when there is one.
set -euo pipefail
cd "$(dirname "$0")/.."

status=0
fail() {
  echo "layering: $1" >&2
  status=1
}

sources() { # FOLDER...: the C++ sources below the folders
  find "$@" \( -name node_modules -prune \) -o \( -name '*.cpp' -o -name '*.h' \) -print 2>/dev/null |
    sort
}

includes() { # FILE: the targets of its quoted includes
  grep -E '^[[:space:]]*#[[:space:]]*include[[:space:]]*"' "$1" | sed -E 's/^[^"]*"([^"]*)".*/\1/' ||
    true
}

# allowed PATTERN FILE...: every quoted include of the files must match PATTERN.
allowed() {
  local pattern=$1 file target
  shift
  for file in "$@"; do
    while IFS= read -r target; do
      [ -n "$target" ] || continue
      [[ $target =~ $pattern ]] || fail "$file includes \"$target\""
    done < <(includes "$file")
  done
}

# refused PATTERN FILE...: no quoted include of the files may match PATTERN.
refused() {
  local pattern=$1 file target
  shift
  for file in "$@"; do
    while IFS= read -r target; do
      [ -n "$target" ] || continue
      if [[ $target =~ $pattern ]]; then fail "$file includes \"$target\""; fi
    done < <(includes "$file")
  done
}

# The program's layers. An executable's main.cpp is front-end glue, checked below.
layer() { # FOLDER PATTERN
  local files=()
  mapfile -t files < <(sources "$1" | grep -v '/main\.cpp$')
  [ ${#files[@]} -eq 0 ] || allowed "$2" "${files[@]}"
}
layer memory "^(memory/|platform/pc\.h$)"
layer player "^(player/|memory/|platform/pc\.h$)"
layer sound "^(sound/|player/|memory/|platform/pc\.h$)"
layer graphics "^(graphics/|platform/pc\.h$)"
layer intro "^(intro/|graphics/|player/|sound/|memory/|platform/pc\.h$)"
layer tools/zirv-play/program "^(tools/zirv-play/program/|player/|sound/|memory/|platform/pc\.h$)"

# The virtual PC's floors.
mapfile -t files < <(sources platform)
refused "^(front/|tools/|intro/|graphics/|player/|sound/|memory/)" "${files[@]}"
mapfile -t files < <(sources platform/machine)
allowed "^(platform/machine/|platform/pc\.h$|platform/devices/interrupt_controller\.h$)" "${files[@]}"
mapfile -t files < <(sources platform/devices)
allowed "^(platform/machine/|platform/devices/|platform/pc\.h$)" "${files[@]}"
mapfile -t files < <(sources platform/firmware)
allowed "^(platform/machine/|platform/devices/|platform/firmware/|platform/pc\.h$)" "${files[@]}"
if [ -d platform/host ]; then fail "platform/host/ exists: the front ends live in front/"; fi

# The front ends meet the virtual PC through its face.
mapfile -t files < <(
  sources front tools/zirv-play/host tools/gallery
  find intro tools -name main.cpp | sort
)
refused "^platform/(machine|devices|firmware|board)/" "${files[@]}"

# A layer's internal/ headers are its own: everything else of the program sees only the layer's
# public headers.
while IFS= read -r file; do
  while IFS= read -r target; do
    layer=${target%%/internal/*}
    [ "$layer" = "$target" ] && continue
    # An executable's main.cpp is glue, not part of the layer it stands in.
    case $file in */main.cpp) ;; "$layer"/*) continue ;; esac
    fail "$file includes \"$target\" (internal to $layer/)"
  done < <(includes "$file" | grep '/internal/' || true)
done < <(sources intro graphics player sound memory platform tools front)

# SDL belongs to the native front end alone; ffmpeg is run by front ends, never by the PC.
while IFS= read -r file; do
  case $file in front/native/*) continue ;; esac
  fail "$file includes SDL"
done < <(grep -rlE '^[[:space:]]*#[[:space:]]*include[[:space:]]*[<"]SDL' \
  --include='*.cpp' --include='*.h' intro graphics player sound memory platform tools front \
  2>/dev/null | sort || true)
while IFS= read -r file; do
  fail "$file mentions ffmpeg: the virtual PC knows nothing of how it is recorded"
done < <(grep -rli 'ffmpeg' --include='*.cpp' --include='*.h' --include='*.txt' platform 2>/dev/null |
  sort || true)

# One restart mechanism: the viewer session's, caught in one run loop.
while IFS= read -r hit; do
  fail "$hit: a restart of its own (the viewer session's ViewerRestart and RunWithRestarts are the one)"
done < <(grep -rnE 'struct [A-Za-z]*Restart\b|catch \(const [A-Za-z:]*Restart' --include='*.cpp' \
  --include='*.h' front tools intro platform 2>/dev/null | grep -v '^front/core/viewer_session\.' || true)

if [ "$status" -eq 0 ]; then
  echo "layering: every include points down its floors and layers"
fi
exit "$status"
