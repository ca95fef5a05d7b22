#!/bin/bash
# Rendering speed of our S3M playback against xmp, whole process against
# whole process, in the same run.
#
# usage: bench/s3m/speed.sh [--runs R] [--seconds N] [SONG.s3m ...]
#
# For each song, renders N seconds (default 60; the song repeats when it is
# shorter) at 44100 Hz, 16-bit stereo, linear interpolation, into a WAV file,
# with `s3mtool render --loop` and with `xmp -l -i linear`, in R rounds
# (default 5) that run both, the order rotated from round to round, pinned
# to CORE (taskset; default 1), and prints the median wall time of each and
# the median of the rounds' ratios xmp / ours (the target is at least 2).
# Without songs: the same songs as compare.sh. BUILD_DIR selects the build
# (default: build/).
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
top=$(git -C "$here" rev-parse --show-toplevel)
shared="$top/../shared"
build=${BUILD_DIR:-$top/build}
tool="$build/s3mtool"

runs=5
seconds=60
songs=()
while (($#)); do
  case "$1" in
    --runs) runs=$2; shift 2 ;;
    --seconds) seconds=$2; shift 2 ;;
    -h|--help) sed -n '2,13p' "$0"; exit 0 ;;
    *) songs+=("$1"); shift ;;
  esac
done

[[ -x "$tool" ]] || { echo "speed.sh: no $tool (build first)" >&2; exit 1; }
command -v xmp >/dev/null || { echo "speed.sh: xmp is not installed" >&2; exit 1; }

source "$here/songs.sh"
if ((${#songs[@]} == 0)); then
  ensure_song_packages
  mapfile -t songs < <(default_songs "$shared")
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

source "$here/../rounds.sh"
core=${CORE:-1}

# elapsed_us COMMAND...: runs it on the pinned core, prints the wall time in
# microseconds.
elapsed_us() {
  local t0=${EPOCHREALTIME/./}
  taskset -c "$core" "$@" >/dev/null 2>&1 || true
  local t1=${EPOCHREALTIME/./}
  echo $((t1 - t0))
}

printf '%-40s %10s %10s %8s %s\n' song ours_ms xmp_ms ratio "ratio>=2"
n=0 met=0
for song in "${songs[@]}"; do
  n=$((n + 1))
  name=$(basename "$song")
  cp "$song" "$work/song.s3m"
  chmod u+w "$work/song.s3m"
  : >"$work/ours" && : >"$work/xmp" && : >"$work/ratio"
  for ((r = 0; r < runs; r++)); do
    for who in $(order "$r" ours xmp); do
      if [[ $who == ours ]]; then
        t=$(elapsed_us "$tool" render "$work/song.s3m" "$work/ours.wav" --seconds "$seconds" --loop)
      else
        t=$(elapsed_us xmp -q --norc -l -i linear -f 44100 -b 16 -t "$seconds" -o "$work/xmp.wav" \
          "$work/song.s3m")
      fi
      echo "$t" >>"$work/$who"
    done
    paste <(tail -1 "$work/xmp") <(tail -1 "$work/ours") | awk '{ print $1 / ($2 > 0 ? $2 : 1) }' >>"$work/ratio"
  done
  best_ours=$(median "$work/ours")
  best_xmp=$(median "$work/xmp")
  ratio=$(printf '%.2f' "$(median "$work/ratio")")
  ok=$(awk -v r="$ratio" 'BEGIN {print (r >= 2) ? "yes" : "no"}')
  [[ $ok == yes ]] && met=$((met + 1))
  printf '%-40s %10.1f %10.1f %8s %s\n' "${name:0:40}" "$(awk -v t="$best_ours" 'BEGIN {print t / 1000}')" \
    "$(awk -v t="$best_xmp" 'BEGIN {print t / 1000}')" "$ratio" "$ok"
done
echo
echo "at least 2x faster than xmp on $met of $n songs ($seconds s each, medians of $runs rounds, core $core)"
