#!/usr/bin/env bash
# Start-up of the intro's window against a bare SDL2 presenter
# (bare_present): milliseconds from starting each program to its first
# presented frame, both under the same virtual X server in the same run,
# in RUNS rounds that run both, the order rotated from round to round,
# pinned to CORES (taskset; default 1-2); prints the medians and the difference
# (target: at most 20 ms). The intro's sound setup is answered from standard
# input with the bytes of INPUT (printf format; default "\r\r\r", Enter on
# every menu, i.e. the defaults). The first frame is timed by the preloaded
# first_present library, which also ends the program there.
#
# Usage: startup.sh [BUILD] [RUNS] [INPUT]
# The audio driver is SDL's dummy output (a device that opens, as on a machine
# with sound) unless SDL_AUDIODRIVER is set; SDL_AUDIODRIVER= (empty) lets SDL
# choose as it does for a user.
set -euo pipefail
build=$(cd "${1:-build}" && pwd)
runs=${2:-9}
input=${3:-'\r\r\r'}
command -v xvfb-run >/dev/null || { echo "needs xvfb-run (Debian package xvfb)"; exit 1; }
probe=$build/bench/window/first_present.so
[ -e "$probe" ] || probe=$build/bench/window/libfirst_present.so
for f in "$probe" "$build/bench/window/bare_present" "$build/quorvane98"; do
  [ -e "$f" ] || { echo "missing $f (build first)"; exit 1; }
done
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

SDL_AUDIODRIVER=${SDL_AUDIODRIVER-dummy} xvfb-run -a -s "-screen 0 1280x1024x24" bash -c '
  set -e
  build=$1; runs=$2; input=$3; probe=$4; work=$5; cores=$6
  bare() {
    STARTUP_REPORT=$work/bare LD_PRELOAD=$probe STARTUP_T0=$EPOCHREALTIME \
      taskset -c "$cores" "$build/bench/window/bare_present" 5
  }
  intro() {
    printf "$input" >"$work/input"
    STARTUP_REPORT=$work/intro LD_PRELOAD=$probe STARTUP_T0=$EPOCHREALTIME \
      taskset -c "$cores" "$build/quorvane98" <"$work/input" >/dev/null 2>&1
  }
  for ((n = 0; n < runs; ++n)); do
    if ((n % 2)); then intro; bare; else bare; intro; fi
  done
' _ "$build" "$runs" "$input" "$probe" "$work" "${CORES:-1-2}"

median() { sort -n "$1" | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
for f in bare intro; do
  [ "$(wc -l <"$work/$f")" -eq "$runs" ] || { echo "$f: $(wc -l <"$work/$f") of $runs runs presented a frame"; exit 1; }
done
bare=$(median "$work/bare")
intro=$(median "$work/intro")
echo "bare SDL2 presenter, first frame: $bare ms (median of $runs: $(sort -n "$work/bare" | tr '\n' ' '))"
echo "quorvane98, first frame:          $intro ms (median of $runs: $(sort -n "$work/intro" | tr '\n' ' '))"
awk -v a="$bare" -v b="$intro" 'BEGIN { printf "difference:                       %.1f ms (target at most 20)\n", b - a }'
