#!/usr/bin/env bash
# How fast --record writes the whole default show (Esc at frame 4200: 4276
# frames, 61.1 s of show) on one core, against plain --headless in the same
# run. Usage: bench/record/speed.sh [BUILD_DIR] [CORE]
# Prints the wall time of each, its speed against real time and the ratio to
# plain --headless. The files go to a temporary folder that is removed.
set -euo pipefail
build=${1:-build}
core=${2:-0}
program=$build/quorvane98
[ -x "$program" ] || { echo "no $program: build first" >&2; exit 1; }
dir=$(mktemp -d /tmp/record-speed.XXXXXX)
trap 'rm -rf "$dir"' EXIT
show_seconds=$(echo "4276 / 70" | bc -l)

# The best of `runs` wall times of a command, in seconds.
best() {
  local runs=$1; shift
  local best_time=
  for _ in $(seq "$runs"); do
    local start end t
    start=$(date +%s.%N)
    taskset -c "$core" "$@" </dev/null >/dev/null
    end=$(date +%s.%N)
    t=$(echo "$end - $start" | bc -l)
    if [ -z "$best_time" ] || [ "$(echo "$t < $best_time" | bc -l)" = 1 ]; then best_time=$t; fi
  done
  echo "$best_time"
}

plain=$(best 3 "$program" --headless)
mkv=$(best 2 "$program" --headless --record "$dir/show.mkv")
mkv_bytes=$(stat -c %s "$dir/show.mkv")
rm -f "$dir/show.mkv"
mp4=$(best 1 "$program" --headless --record "$dir/show.mp4")
mp4_bytes=$(stat -c %s "$dir/show.mp4")
rm -f "$dir/show.mp4"

report() {
  printf '%-16s %7.2f s  %6.1fx real time  %6.1fx plain --headless  %s\n' "$1" "$2" \
    "$(echo "$show_seconds / $2" | bc -l)" "$(echo "$2 / $plain" | bc -l)" "$3"
}
echo "whole default show, 4276 frames ($(printf %.1f "$show_seconds") s), on core $core:"
report "--headless" "$plain" ""
report "--record .mkv" "$mkv" "$((mkv_bytes / 1048576)) MiB"
report "--record .mp4" "$mp4" "$((mp4_bytes / 1048576)) MiB"
