#!/bin/bash
# Accuracy of our S3M playback against libopenmpt, next to libxmp's.
#
# usage: bench/s3m/compare.sh [--seconds N] [SONG.s3m ...]
#
# Renders every song with openmpt123 (the reference: linear interpolation,
# 44100 Hz), with xmp (linear interpolation, 44100 Hz) and with our
# `s3mtool render`, then compares each with the reference through
# ../shared/tools/audiocmp.py and prints one table:
#   song, ours envelope/spectral agreement, xmp envelope/spectral agreement, ours >= xmp (both
#   figures), for OpenMPT's test cases whether env >= 0.95 and spectral >= 0.90,
#   and the left/right likeness of ours and of the reference (diff in dB; the
#   test cases where the reference has left and right alike expect ours to
#   have them alike too).
# Without songs: OpenMPT's test cases and the quirk modules in
# ../shared/testdata/s3m, and the S3M songs of the Debian packages gweled,
# pachi-data, penguin-command and gl-117-data (installed when missing).
# --seconds N compares (and renders) at most N seconds of each song.
# BUILD_DIR selects the build (default: build/ in the source tree).
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
top=$(git -C "$here" rev-parse --show-toplevel)
shared="$top/../shared"
build=${BUILD_DIR:-$top/build}
tool="$build/s3mtool"
py=/usr/bin/python3
audiocmp="$shared/tools/audiocmp.py"

seconds=""
songs=()
while (($#)); do
  case "$1" in
    --seconds) seconds=$2; shift 2 ;;
    -h|--help) sed -n '2,21p' "$0"; exit 0 ;;
    *) songs+=("$1"); shift ;;
  esac
done

[[ -x "$tool" ]] || { echo "compare.sh: no $tool (build first)" >&2; exit 1; }
for t in openmpt123 xmp; do
  command -v "$t" >/dev/null || { echo "compare.sh: $t is not installed" >&2; exit 1; }
done

source "$here/songs.sh"
if ((${#songs[@]} == 0)); then
  ensure_song_packages
  mapfile -t songs < <(default_songs "$shared")
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# field NAME LINE: the value after NAME in an audiocmp/lr_alike line.
field() { awk -v k="$1" '{for (i = 1; i < NF; i++) if ($i == k) print $(i + 1)}' <<<"$2"; }

cmp_args=()
[[ -n "$seconds" ]] && cmp_args=(--seconds "$seconds")
ours_args=()
[[ -n "$seconds" ]] && ours_args=(--seconds "$seconds")
mpt_args=()
[[ -n "$seconds" ]] && mpt_args=(--end-time "$seconds")
xmp_args=()
[[ -n "$seconds" ]] && xmp_args=(-t "$seconds")

printf '%-40s %6s %6s  %6s %6s  %-8s %-7s %-9s %-9s\n' \
  song ours_e ours_s xmp_e xmp_s "ours>=xmp" target L=R_ours L=R_ref
n=0 better=0 tcases=0 tmet=0 lrcases=0 lrmet=0
for song in "${songs[@]}"; do
  n=$((n + 1))
  name=$(basename "$song")
  dir="$work/$n"
  mkdir -p "$dir"
  cp "$song" "$dir/song.s3m"
  chmod u+w "$dir/song.s3m"
  ref="$dir/song.s3m.wav"
  (cd "$dir" && openmpt123 -q --render --no-float --filter 2 --samplerate 44100 --force \
    "${mpt_args[@]}" song.s3m >/dev/null 2>&1) || true
  xmp -q --norc -i linear -f 44100 "${xmp_args[@]}" -o "$dir/xmp.wav" "$dir/song.s3m" \
    >/dev/null 2>&1 || true
  "$tool" render "$dir/song.s3m" "$dir/ours.wav" "${ours_args[@]}" >/dev/null 2>"$dir/ours.err" ||
    true
  if [[ ! -s "$ref" ]]; then
    printf '%-40s (no reference render)\n' "$name"
    continue
  fi
  o="" x=""
  [[ -s "$dir/ours.wav" ]] && o=$($py "$audiocmp" "$ref" "$dir/ours.wav" "${cmp_args[@]}" 2>/dev/null || true)
  [[ -s "$dir/xmp.wav" ]] && x=$($py "$audiocmp" "$ref" "$dir/xmp.wav" "${cmp_args[@]}" 2>/dev/null || true)
  oe=$(field env_agree "$o"); os=$(field spec_agree "$o")
  xe=$(field env_agree "$x"); xs=$(field spec_agree "$x")
  oe=${oe:-0}; os=${os:-0}; xe=${xe:-0}; xs=${xs:-0}
  ge=$(awk -v a="$oe" -v b="$os" -v c="$xe" -v d="$xs" 'BEGIN {print (a >= c && b >= d) ? "yes" : "no"}')
  [[ $ge == yes ]] && better=$((better + 1))
  target="-" lro="-" lrr="-"
  if [[ "$song" == */openmpt/* ]]; then
    tcases=$((tcases + 1))
    target=$(awk -v a="$oe" -v b="$os" 'BEGIN {print (a >= 0.95 && b >= 0.90) ? "met" : "missed"}')
    [[ $target == met ]] && tmet=$((tmet + 1))
    lr=$($py "$here/lr_alike.py" "$ref" "${cmp_args[@]}")
    lrr="$(field diff_db "$lr")"
    if [[ $(field alike "$lr") == yes ]]; then
      lrcases=$((lrcases + 1))
      lrr="$lrr*"
      if [[ -s "$dir/ours.wav" ]]; then
        lo=$($py "$here/lr_alike.py" "$dir/ours.wav" "${cmp_args[@]}")
        lro="$(field diff_db "$lo")"
        [[ $(field alike "$lo") == yes ]] && lrmet=$((lrmet + 1)) && lro="$lro*"
      fi
    fi
  fi
  printf '%-40s %6s %6s  %6s %6s  %-8s %-7s %-9s %-9s\n' \
    "${name:0:40}" "$oe" "$os" "$xe" "$xs" "$ge" "$target" "$lro" "$lrr"
done
echo
echo "ours >= xmp on $better of $n songs; OpenMPT cases at env >= 0.95 and spectral >= 0.90:" \
  "$tmet of $tcases; left and right alike (where the reference has them alike, marked *):" \
  "$lrmet of $lrcases"
