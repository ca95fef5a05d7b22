#!/usr/bin/env bash
# Start-up without a window: milliseconds from starting a program to
#   - a headless run's first frame (quorvane98 --headless --frames-dir, ended
#     there by the preloaded first_frame probe),
#   - the end of `quorvane98 --help`,
#   - the end of `s3mtool --help`,
# against a C++ program that does nothing (bare_main, built the same way)
# and, with BASELINE=DIR (a folder holding quorvane98 and s3mtool), the
# baseline build, in the same rounds: each round runs every command once,
# the order rotated from round to round, all pinned to CORE (taskset;
# default 1). Prints the medians of RUNS rounds, the ratios against the bare
# program and against the baseline (target for the first frame: at most
# 5 ms and at most 2x the bare program).
#
# Usage: [BASELINE=DIR] [CORE=N] headless.sh [BUILD] [RUNS]
set -euo pipefail
build=$(cd "${1:-build}" && pwd)
runs=${2:-41}
core=${CORE:-1}
baseline=${BASELINE:-}
source "$(dirname "$0")/../rounds.sh"
probe=$build/bench/startup/first_frame.so
[ -e "$probe" ] || probe=$build/bench/startup/libfirst_frame.so
for f in "$probe" "$build/bench/startup/bare_main" "$build/quorvane98" "$build/s3mtool" \
  ${baseline:+"$baseline/quorvane98" "$baseline/s3mtool"}; do
  [ -e "$f" ] || { echo "missing $f (build first)"; exit 1; }
done
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir "$work/frames"

# Milliseconds from just before the start to just after the end of "$@".
whole() {
  local out=$1
  shift
  time_into "$work/$out.s" "$core" "$@"
  tail -1 "$work/$out.s" | awk '{ printf "%.3f\n", $1 * 1e3 }' >>"$work/$out"
}

# The first frame of `bin`'s headless run, as the probe reports it.
first() {
  local out=$1 bin=$2
  STARTUP_REPORT=$work/$out LD_PRELOAD=$probe STARTUP_T0=$EPOCHREALTIME \
    taskset -c "$core" "$bin" --headless --frames-dir "$work/frames" </dev/null >/dev/null 2>&1 || true
}

steps=(bare first help tool)
[ -n "$baseline" ] && steps+=(basefirst basehelp basetool)
for ((n = 0; n < runs; ++n)); do
  for step in $(order "$n" "${steps[@]}"); do
    case $step in
      bare) whole bare "$build/bench/startup/bare_main" ;;
      first) first first "$build/quorvane98" ;;
      help) whole help "$build/quorvane98" --help ;;
      tool) whole tool "$build/s3mtool" --help ;;
      basefirst) first basefirst "$baseline/quorvane98" ;;
      basehelp) whole basehelp "$baseline/quorvane98" --help ;;
      basetool) whole basetool "$baseline/s3mtool" --help ;;
    esac
  done
done

for f in first basefirst; do
  [ -e "$work/$f" ] || continue
  [ "$(wc -l <"$work/$f")" -eq "$runs" ] || { echo "only $(wc -l <"$work/$f") of $runs headless runs of $f reached a frame"; exit 1; }
done
bare=$(median "$work/bare")
for f in first help tool; do
  m=$(median "$work/$f")
  case $f in
    first) what="quorvane98 --headless, first frame" ;;
    help) what="quorvane98 --help, whole run" ;;
    tool) what="s3mtool --help, whole run" ;;
  esac
  line=$(awk -v w="$what" -v m="$m" -v b="$bare" 'BEGIN { printf "%-38s %7.2f ms  %5.2fx the bare program", w, m, m / b }')
  if [ -n "$baseline" ]; then
    base=$(median "$work/base$f")
    line+=$(awk -v m="$m" -v b="$base" 'BEGIN { printf "  (baseline %.2f ms: %.2fx)", b, m / b }')
  fi
  echo "$line"
done
echo "bare C++ program, whole run:           $(printf %7.2f "$bare") ms  (medians of $runs, core $core)"
