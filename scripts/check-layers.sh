#!/usr/bin/env bash
# Checks that the layers point one way, by the includes of every source file:
#   memory   -> platform/pc.h
#   player   -> memory, platform/pc.h
#   sound    -> player, memory, platform/pc.h
#   graphics -> platform/pc.h (never the intro)
#   intro    -> graphics, player, sound, memory, platform/pc.h
#   zirv-play's program part -> sound, player, memory, platform/pc.h (it runs inside the virtual PC)
#   platform (outside host/) -> platform only: no program layer, no host code, no SDL
#   SDL only in platform/host/ (and the web front end includes none)
#   LAYER/internal/ (the steps a layer keeps to itself) only from LAYER's own sources: no other
#   layer, no tool, no front end (main.cpp included) reaches it; tests, bench and fuzz may
# An executable's main.cpp is host glue (it hands the program to the virtual PC) and may include
# the host. Prints every offending include and exits 1 when there is one.
set -euo pipefail
cd "$(dirname "$0")/.."

status=0
fail() {
  echo "layering: $1" >&2
  status=1
}

# allowed FOLDER PATTERN: every quoted include of the folder's sources must match PATTERN.
allowed() {
  local folder=$1 pattern=$2 file line target
  [ -d "$folder" ] || return 0
  while IFS= read -r file; do
    [ "$(basename "$file")" = main.cpp ] && continue
    while IFS= read -r line; do
      target=${line#*\"}
      target=${target%%\"*}
      [[ $target =~ $pattern ]] || fail "$file includes \"$target\""
    done < <(grep -E '^[[:space:]]*#[[:space:]]*include[[:space:]]*"' "$file" || true)
  done < <(find "$folder" -name '*.cpp' -o -name '*.h' | sort)
}

allowed memory "^(memory/|platform/pc\.h$)"
allowed player "^(player/|memory/|platform/pc\.h$)"
allowed sound "^(sound/|player/|memory/|platform/pc\.h$)"
allowed graphics "^(graphics/|platform/pc\.h$)"
allowed intro "^(intro/|graphics/|player/|sound/|memory/|platform/pc\.h$)"
allowed tools/zirv-play/program "^(tools/zirv-play/program/|player/|sound/|memory/|platform/pc\.h$)"

# The virtual PC knows nothing of the program or of the host it is shown through.
while IFS= read -r file; do
  case $file in platform/host/*) continue ;; esac
  while IFS= read -r line; do
    target=${line#*\"}
    target=${target%%\"*}
    [[ $target =~ ^(platform/host/|intro/|graphics/|player/|sound/|memory/) ]] &&
      fail "$file includes \"$target\""
  done < <(grep -E '^[[:space:]]*#[[:space:]]*include[[:space:]]*"' "$file" || true)
done < <(find platform -name '*.cpp' -o -name '*.h' | sort)

# A layer's internal/ headers are its own: everything else of the program sees only the layer's
# public headers.
while IFS= read -r file; do
  while IFS= read -r line; do
    target=${line#*\"}
    target=${target%%\"*}
    layer=${target%%/internal/*}
    [ "$layer" = "$target" ] && continue
    # An executable's main.cpp is host glue, not part of the layer it stands in.
    case $file in */main.cpp) ;; "$layer"/*) continue ;; esac
    fail "$file includes \"$target\" (internal to $layer/)"
  done < <(grep -E '^[[:space:]]*#[[:space:]]*include[[:space:]]*"[^"]*/internal/' "$file" || true)
done < <(find intro graphics player sound memory platform tools web \
  \( -name node_modules -prune \) -o \( -name '*.cpp' -o -name '*.h' \) -print 2>/dev/null | sort)

# SDL belongs to the native host alone.
while IFS= read -r file; do
  case $file in platform/host/*) continue ;; esac
  fail "$file includes SDL"
done < <(grep -rlE '^[[:space:]]*#[[:space:]]*include[[:space:]]*[<"]SDL' \
  --include='*.cpp' --include='*.h' intro graphics player sound memory platform tools web 2>/dev/null |
  sort || true)

if [ "$status" -eq 0 ]; then
  echo "layering: every include points down its layers"
fi
exit "$status"
