#!/bin/sh
# Builds the fuzz targets (fuzz/build.sh) and runs each of them for SECONDS, all four at
# once, from corpora seeded with generated modules (small ones and two large ones) and the
# intro's own module.
#
#   fuzz/run.sh SECONDS [BUILD-DIR]
#
# BUILD-DIR defaults to build/fuzz; the corpora grow in BUILD-DIR/corpus/<target> from one
# run to the next, and an input that breaks a target is kept in BUILD-DIR/findings/<target>.
# The intro's module is taken from ZIRV_MODULE, or build/release/zirv.mod when it exists.
# FUZZ_FORKS=N runs N processes per target (default 1). Prints the executions of each
# target. Exit status: 0 no finding, 1 a finding (its report is printed), 2 nothing could be
# run (no clang: the message says so).
set -eu

seconds=${1:-}
case "$seconds" in
  '' | *[!0-9]*)
    echo "usage: fuzz/run.sh SECONDS [BUILD-DIR]" >&2
    exit 2
    ;;
esac
root=$(cd "$(dirname "$0")/.." && pwd)
out=${2:-$root/build/fuzz}
forks=${FUZZ_FORKS:-1}
module=${ZIRV_MODULE:-$root/build/release/zirv.mod}

mkdir -p "$out"
status=0
"$root/fuzz/build.sh" "$out" >"$out/build.log" 2>&1 || status=$?
if [ "$status" -ne 0 ]; then
  cat "$out/build.log" >&2
  # build.sh gives 2 when there is no clang to build with.
  [ "$status" -eq 2 ] && exit 2
  exit 1
fi

targets="module_sb_fuzz module_gus_fuzz module_copy_fuzz card_settings_fuzz"
for target in $targets; do
  mkdir -p "$out/corpus/$target" "$out/findings/$target"
done

# Seeds: the generated modules for both module targets, the intro's module three times with
# the title's first byte (which picks the card variant) at 0, 1 and 2.
seeds=$out/seeds
rm -rf "$seeds"
mkdir -p "$seeds/modules" "$seeds/settings"
if [ -f "$module" ]; then
  "$out/make_seeds" "$seeds/modules" "$module"
else
  echo "fuzz/run.sh: no intro module at $module; the generated seeds only" >&2
  "$out/make_seeds" "$seeds/modules"
fi
# The copy target starts from the same modules cut short at several places and retagged as
# the variants zirv-play rewrites.
mkdir -p "$seeds/copies"
for seed in "$seeds/modules"/*; do
  name=$(basename "$seed")
  bytes=$(wc -c <"$seed")
  for keep in 700 1100 $((bytes / 2)) $((bytes - 7)); do
    head -c "$keep" "$seed" >"$seeds/copies/$name-cut-$keep"
  done
  for tag in FLT4 FLT8 OCTA; do
    { head -c 1080 "$seed"; printf '%s' "$tag"; tail -c +1085 "$seed"; } >"$seeds/copies/$name-$tag"
  done
done
printf 'A220 I5 D1 H5 P330 T6\000240,1,1,5,7' >"$seeds/settings/sb16_gus"
printf 'A220 I7 D1 T1\000220,3,3,11,5' >"$seeds/settings/sb_gus"
printf 'A240 I10 D3 T3' >"$seeds/settings/sbpro"
printf '\000260,1,1,0,0' >"$seeds/settings/gus_no_irq"

run_target() {
  target=$1
  seed_dir=$2
  max_len=$3
  dict=$4
  log=$out/$target.log
  set -- -max_total_time="$seconds" -max_len="$max_len" -timeout=60 -rss_limit_mb=4096 \
    -dict="$root/fuzz/$dict" -artifact_prefix="$out/findings/$target/" -print_final_stats=1
  if [ "$forks" -gt 1 ]; then set -- "$@" -fork="$forks" -ignore_crashes=0; fi
  (cd "$out" && "$out/$target" "$@" "$out/corpus/$target" "$seed_dir") >"$log" 2>&1
}

# Module inputs may be as large as the largest file the loader reads (real modules reach
# hundreds of kilobytes).
module_max_len=$("$out/make_seeds" --max-len)
pids=""
run_target module_sb_fuzz "$seeds/modules" "$module_max_len" module.dict & pids="$pids $!"
run_target module_gus_fuzz "$seeds/modules" "$module_max_len" module.dict & pids="$pids $!"
run_target module_copy_fuzz "$seeds/copies" "$module_max_len" module.dict & pids="$pids $!"
run_target card_settings_fuzz "$seeds/settings" 600 card_settings.dict & pids="$pids $!"
trap 'kill $pids 2>/dev/null || true' INT TERM

failed=0
for pid in $pids; do
  wait "$pid" || failed=1
done

for target in $targets; do
  log=$out/$target.log
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -n 1)
  if [ -z "$runs" ]; then
    # Fork mode reports its running total on its status lines.
    runs=$(sed -n 's/^#\([0-9][0-9]*\).*/\1/p' "$log" | tail -n 1)
  fi
  printf '%-20s %10s executions in %s s\n' "$target" "${runs:-?}" "$seconds"
  if ls "$out/findings/$target/" 2>/dev/null | grep -q .; then
    failed=1
    echo "$target: finding kept in $out/findings/$target:" >&2
    ls "$out/findings/$target/" >&2
    grep -E 'fuzz finding|ERROR: |runtime error|SUMMARY' "$log" | head -n 20 >&2
  fi
done
exit "$failed"
