#!/usr/bin/env bash
# Checks that every tracked C++ source (*.cpp, *.h, *.cc; nothing under node_modules) is laid
# out as the tree's .clang-format says. Prints the files that differ and exits 1 when there is
# one; `clang-format -i FILE...` mends them. The tree is formatted with Debian 12's clang-format
# (14), which `scripts/install-deps.sh test` installs; another version may lay some lines out
# otherwise.
set -euo pipefail
cd "$(dirname "$0")/.."

if ! command -v clang-format >/dev/null 2>&1; then
  echo "formatting: clang-format is not installed (scripts/install-deps.sh test installs it)" >&2
  exit 2
fi
if ! git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
  echo "formatting: not a git checkout; the check takes the tracked files" >&2
  exit 2
fi
# A broken style file would make every file "differ"; say that instead.
if ! clang-format --style=file --dump-config </dev/null >/dev/null 2>&1; then
  echo "formatting: clang-format cannot read .clang-format" >&2
  exit 2
fi

mapfile -d '' -t files < <(
  git ls-files -z -- '*.cpp' '*.h' '*.cc' | grep -zvE '(^|/)node_modules/' || true
)
if [ ${#files[@]} -eq 0 ]; then
  echo "formatting: no C++ files are tracked" >&2
  exit 2
fi

# One clang-format per handful of files, on every processor; each file that differs is named
# (a tracked file deleted in the working tree is not there to check).
mapfile -t differ < <(
  printf '%s\0' "${files[@]}" |
    xargs -0 -n 16 -P "$(nproc)" sh -c '
      for f; do
        [ -e "$f" ] || continue
        clang-format --dry-run --Werror "$f" >/dev/null 2>&1 || echo "$f"
      done' sh |
    sort
)

if [ ${#differ[@]} -gt 0 ]; then
  echo "formatting: ${#differ[@]} of ${#files[@]} files differ from .clang-format" \
    "($(clang-format --version | sed 's/^.*version /version /')):" >&2
  printf '  %s\n' "${differ[@]}" >&2
  echo "formatting: clang-format -i on them lays them out" >&2
  exit 1
fi
echo "formatting: all ${#files[@]} C++ files are laid out as .clang-format says"
