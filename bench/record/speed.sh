#!/usr/bin/env bash
# How fast --record writes the whole default show (Esc at frame 4200: 4276
# frames, 61.1 s of show), on one core and on four, against real time and
# against the ffmpeg command line coding the same frames with the same
# settings, in the same run. Usage:
#   bench/record/speed.sh [BUILD_DIR] [ONE_CORE] [FOUR_CORES] [all|mkv|mp4]
# (cores as taskset -c takes them; default 0 and 0-3; all formats by
# default). Prints each run's best wall time, its speed against real time, its
# ratio to the ffmpeg command line, the file's size and the run's peak
# resident memory. The goals: .mkv at least 30x real time on one core and
# 80x on four, at most 80 MB; .mp4 at least 5x on four cores and on one core
# within 10 % of ffmpeg's time. The files go to a temporary folder that is
# removed.
set -euo pipefail
build=${1:-build}
one=${2:-0}
four=${3:-0-3}
what=${4:-all}
program=$build/quorvane98
[ -x "$program" ] || { echo "no $program: build first" >&2; exit 1; }
command -v ffmpeg >/dev/null || { echo "no ffmpeg" >&2; exit 1; }
dir=$(mktemp -d /tmp/record-speed.XXXXXX)
trap 'rm -rf "$dir"' EXIT
show_seconds=$(echo "4276 / 70" | bc -l)

# The same frames and sound for the command line: raw palettised frames
# (each with its palette) and the WAV, from one headless run.
mkdir "$dir/frames"
"$program" --headless --frames-dir "$dir/frames" --wav "$dir/show.wav" </dev/null >/dev/null
ffmpeg -v error -nostdin -framerate 70 -i "$dir/frames/%06d.png" -f rawvideo -pix_fmt pal8 \
  "$dir/show.pal8"
rm -rf "$dir/frames"
raw=(-f rawvideo -pix_fmt pal8 -video_size 320x200 -framerate 70 -i "$dir/show.pal8" -i "$dir/show.wav")

# The best of `runs` wall times of a command on `cores`, in seconds; the
# largest peak resident memory of the runs (kB) in $dir/peak.
best() {
  local runs=$1 cores=$2
  shift 2
  local best_time= peak=0
  for _ in $(seq "$runs"); do
    local start end t kb
    start=$(date +%s.%N)
    /usr/bin/time -f %M -o "$dir/rss" taskset -c "$cores" "$@" </dev/null >/dev/null
    end=$(date +%s.%N)
    t=$(echo "$end - $start" | bc -l)
    kb=$(tail -1 "$dir/rss")
    if [ "$kb" -gt "$peak" ]; then peak=$kb; fi
    if [ -z "$best_time" ] || [ "$(echo "$t < $best_time" | bc -l)" = 1 ]; then best_time=$t; fi
  done
  echo "$peak" >"$dir/peak"
  echo "$best_time"
}

report() { # name seconds file [baseline seconds]
  local size
  size=$(stat -c %s "$3")
  rm -f "$3"
  printf '%-34s %7.2f s %7.1fx real time' "$1" "$2" "$(echo "$show_seconds / $2" | bc -l)"
  if [ -n "${4:-}" ]; then printf "  %5.2fx ffmpeg's time" "$(echo "$2 / $4" | bc -l)"; fi
  printf '  %6.1f MB  peak %4d MB\n' "$(echo "$size / 1000000" | bc -l)" \
    "$(($(cat "$dir/peak") / 1024))"
}

ff_png=(ffmpeg -v error -nostdin -y "${raw[@]}" -map 0:v -map 1:a -c:v png -compression_level 1
  -pred none -c:a flac)
ff_x264=(ffmpeg -v error -nostdin -y "${raw[@]}" -map 0:v -map 1:a
  -vf scale=1600:1200:flags=neighbor -c:v libx264 -preset ultrafast -crf 18 -g 140
  -pix_fmt yuv420p -c:a aac -b:a 192k -movflags +faststart)

echo "whole default show, 4276 frames ($(printf %.1f "$show_seconds") s); one core: $one, four: $four"
for cores in "$one" "$four"; do
  if [ "$what" != mp4 ]; then
    t=$(best 3 "$cores" "${ff_png[@]}" "$dir/ff.mkv"); ff=$t
    report "ffmpeg png pal8 (cores $cores)" "$t" "$dir/ff.mkv"
    t=$(best 3 "$cores" "$program" --headless --record "$dir/show.mkv")
    report "--record .mkv (cores $cores)" "$t" "$dir/show.mkv" "$ff"
    t=$(best 1 "$cores" "$program" --headless --record "$dir/ffv1.mkv" --record-codec ffv1)
    report "--record-codec ffv1 (cores $cores)" "$t" "$dir/ffv1.mkv"
  fi
  if [ "$what" != mkv ]; then
    t=$(best 1 "$cores" "${ff_x264[@]}" "$dir/ff.mp4"); ff=$t
    report "ffmpeg x264 (cores $cores)" "$t" "$dir/ff.mp4"
    # One encoder per core: groups of pictures coded in parallel.
    t=$(best 2 "$cores" "$program" --headless --record "$dir/show.mp4")
    report "--record .mp4 (cores $cores)" "$t" "$dir/show.mp4" "$ff"
  fi
done
