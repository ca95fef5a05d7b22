#!/usr/bin/env bash
# CPU use of the intro's window against a bare SDL2 program presenting a
# 320x200 texture at 70 Hz into a window of the same size, both under the same
# virtual X server (all scaling in software). Usage: cpu_use.sh [BUILD] [SECONDS]
set -euo pipefail
build=${1:-build}
seconds=${2:-10}
command -v xvfb-run >/dev/null || { echo "needs xvfb-run (Debian package xvfb)"; exit 1; }


SDL_AUDIODRIVER=dummy xvfb-run -a -s "-screen 0 1280x1024x24" bash -c '
  set -e
  build=$1; seconds=$2
  cpu() { awk "{ print (\$14 + \$15) / 100 }" /proc/$1/stat; }
  "$build/bench/window/bare_present" $((seconds + 3)) & bare=$!
  sleep 2; a=$(cpu $bare); sleep "$seconds"; b=$(cpu $bare); wait $bare
  "$build/quorvane98" </dev/null >/dev/null 2>&1 & intro=$!
  sleep 2; c=$(cpu $intro); sleep "$seconds"; d=$(cpu $intro); kill -TERM $intro; wait $intro || true
  awk -v a="$a" -v b="$b" -v c="$c" -v d="$d" -v s="$seconds" "BEGIN {
    bare = (b - a) / s * 100; intro = (d - c) / s * 100;
    printf \"bare SDL2 present: %.1f%% of a core\n\", bare;
    printf \"quorvane98 show:   %.1f%% of a core\n\", intro;
    printf \"ratio:             %.2f (target at most 1.30)\n\", intro / bare }"
' _ "$build" "$seconds"
