#!/usr/bin/env bash
# How fast --record writes the whole default show (Esc at frame 4200: 4276
# frames, 61.1 s of show), on one core and on four, against real time, the
# ffmpeg command line coding the same frames with the same settings, and a
# baseline build when one is given, in the same rounds. Usage:
#   bench/record/speed.sh [BUILD_DIR] [ONE_CORE] [FOUR_CORES] [all|mkv|mp4]
# with BASELINE=DIR (a folder with quorvane98 and its recorder module) and
# ROUNDS=N (default 5) in the environment. Cores as taskset -c takes them
# (default 0 and 0-3). Each round runs ffmpeg, the baseline and the program
# in turn, the order rotated from round to round, every run pinned to the
# same cores; the figures are the medians of the rounds: wall time, speed
# against real time, the ratio to ffmpeg's and to the baseline's time (the
# median of each round's ratio), the file's size and the largest peak
# resident memory. The goals: .mkv at least 30x real time on one core and
# 80x on four, at most 80 MB; .mp4 at least 5x on four cores and on one core
# within 10 % of ffmpeg's time. The files go to a temporary folder that is
# removed.
set -euo pipefail
build=${1:-build}
one=${2:-0}
four=${3:-0-3}
what=${4:-all}
rounds=${ROUNDS:-5}
baseline=${BASELINE:-}
program=$build/quorvane98
[ -x "$program" ] || { echo "no $program: build first" >&2; exit 1; }
[ -z "$baseline" ] || [ -x "$baseline/quorvane98" ] || { echo "no $baseline/quorvane98" >&2; exit 1; }
command -v ffmpeg >/dev/null || { echo "no ffmpeg" >&2; exit 1; }
source "$(dirname "$0")/../rounds.sh"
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

# One run of `who` (ffmpeg, base, new) for case `kind` on `cores`: its time
# into $dir/KIND.WHO.t, its peak memory (kB) into .kb, its file's size into
# .size.
run_one() {
  local kind=$1 who=$2 cores=$3 out
  local -a command
  case $kind in
    mkv | ffv1) out=$dir/$who.mkv ;;
    mp4) out=$dir/$who.mp4 ;;
  esac
  case $who in
    ffmpeg)
      case $kind in
        mkv) command=(ffmpeg -v error -nostdin -y "${raw[@]}" -map 0:v -map 1:a -c:v png
          -compression_level 1 -pred none -c:a flac "$out") ;;
        ffv1) return 0 ;;
        mp4) command=(ffmpeg -v error -nostdin -y "${raw[@]}" -map 0:v -map 1:a
          -vf scale=1600:1200:flags=neighbor -c:v libx264 -preset ultrafast -crf 18 -g 140
          -pix_fmt yuv420p -c:a aac -b:a 192k -movflags +faststart "$out") ;;
      esac
      ;;
    base | new)
      local bin=$program
      [ "$who" = base ] && bin=$baseline/quorvane98
      command=("$bin" --headless --record "$out")
      [ "$kind" = ffv1 ] && command+=(--record-codec ffv1)
      ;;
  esac
  time_into "$dir/$kind.$who.t" "$cores" /usr/bin/time -f %M -o "$dir/rss" "${command[@]}"
  tail -1 "$dir/rss" >>"$dir/$kind.$who.kb"
  stat -c %s "$out" >"$dir/$kind.$who.size"
  rm -f "$out"
}

report() { # kind who label
  local kind=$1 who=$2 label=$3 t
  [ -s "$dir/$kind.$who.t" ] || return 0
  t=$(median "$dir/$kind.$who.t")
  printf '%-36s %7.2f s %6.1fx real time' "$label" "$t" "$(echo "$show_seconds / $t" | bc -l)"
  local against
  for against in ffmpeg base; do
    [ "$who" != "$against" ] && [ -s "$dir/$kind.$against.t" ] || continue
    [ "$against" = base ] && [ "$who" != new ] && continue
    paste "$dir/$kind.$who.t" "$dir/$kind.$against.t" | awk '{ print $1 / $2 }' >"$dir/ratio"
    printf '  %5.2fx %s' "$(median "$dir/ratio")" "$([ $against = base ] && echo "baseline's" || echo "ffmpeg's")"
  done
  printf '  %6.1f MB  peak %4d MB\n' "$(echo "$(cat "$dir/$kind.$who.size") / 1000000" | bc -l)" \
    "$(($(sort -n "$dir/$kind.$who.kb" | tail -1) / 1024))"
}

echo "whole default show, 4276 frames ($(printf %.1f "$show_seconds") s); one core: $one," \
  "four: $four; medians of $rounds interleaved rounds${baseline:+, baseline $baseline}"
kinds=()
[ "$what" != mp4 ] && kinds+=(mkv ffv1)
[ "$what" != mkv ] && kinds+=(mp4)
whos=(ffmpeg new)
[ -n "$baseline" ] && whos=(ffmpeg base new)
for cores in "$one" "$four"; do
  rm -f "$dir"/*.t "$dir"/*.kb "$dir"/*.size
  for ((r = 0; r < rounds; ++r)); do
    for kind in "${kinds[@]}"; do
      for who in $(order "$r" "${whos[@]}"); do run_one "$kind" "$who" "$cores"; done
    done
  done
  for kind in "${kinds[@]}"; do
    case $kind in
      mkv) name=".mkv" ;;
      ffv1) name="ffv1 .mkv" ;;
      mp4) name=".mp4" ;;
    esac
    report "$kind" ffmpeg "ffmpeg $name (cores $cores)"
    report "$kind" base "baseline --record $name (cores $cores)"
    report "$kind" new "--record $name (cores $cores)"
  done
done
