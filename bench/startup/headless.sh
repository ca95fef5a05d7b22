#!/usr/bin/env bash
# Start-up without a window: milliseconds from starting a program to
#   - a headless run's first frame (quorvane98 --headless --frames-dir, ended
#     there by the preloaded first_frame probe),
#   - the end of `quorvane98 --help`,
#   - the end of `s3mtool --help`,
# against a C++ program that does nothing (bare_main, built the same way), in
# the same run, alternating, RUNS times each; prints the medians and the
# ratios against the bare program (target for the first frame: at most 5 ms
# and at most 2x the bare program).
#
# Usage: headless.sh [BUILD] [RUNS]
set -euo pipefail
build=$(cd "${1:-build}" && pwd)
runs=${2:-41}
probe=$build/bench/startup/first_frame.so
[ -e "$probe" ] || probe=$build/bench/startup/libfirst_frame.so
for f in "$probe" "$build/bench/startup/bare_main" "$build/quorvane98" "$build/s3mtool"; do
  [ -e "$f" ] || { echo "missing $f (build first)"; exit 1; }
done
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir "$work/frames"

# Milliseconds from just before the start to just after the end of "$@".
whole() {
  local out=$1
  shift
  local t0=$EPOCHREALTIME
  "$@" </dev/null >/dev/null 2>&1 || true
  local t1=$EPOCHREALTIME
  awk -v a="$t0" -v b="$t1" 'BEGIN { printf "%.3f\n", (b - a) * 1e3 }' >>"$work/$out"
}

for ((n = 0; n < runs; ++n)); do
  whole bare "$build/bench/startup/bare_main"
  STARTUP_REPORT=$work/first LD_PRELOAD=$probe STARTUP_T0=$EPOCHREALTIME \
    "$build/quorvane98" --headless --frames-dir "$work/frames" </dev/null >/dev/null 2>&1 || true
  whole help "$build/quorvane98" --help
  whole tool "$build/s3mtool" --help
done

median() { sort -n "$work/$1" | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
[ "$(wc -l <"$work/first")" -eq "$runs" ] || { echo "only $(wc -l <"$work/first") of $runs headless runs reached a frame"; exit 1; }
bare=$(median bare)
for f in first help tool; do
  m=$(median $f)
  case $f in
    first) what="quorvane98 --headless, first frame" ;;
    help) what="quorvane98 --help, whole run" ;;
    tool) what="s3mtool --help, whole run" ;;
  esac
  awk -v w="$what" -v m="$m" -v b="$bare" 'BEGIN { printf "%-38s %7.2f ms  %5.2fx the bare program\n", w, m, m / b }'
done
echo "bare C++ program, whole run:           $(printf %7.2f "$bare") ms  (medians of $runs)"
