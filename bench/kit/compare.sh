#!/bin/sh
# Renders every S3M file given (default: the shared test songs) with the kit,
# libopenmpt and libxmp, and prints how well the kit and libxmp agree with
# libopenmpt, and how alike the kit's left and right channels are.
#   bench/kit/compare.sh [BUILD_DIR] [FILE.s3m ...]
set -e
build=${1:-build}; [ $# -gt 0 ] && shift
files="$*"
[ -n "$files" ] || files=$(ls /work/shared/testdata/s3m/*/*.s3m)
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
cmp=/work/shared/tools/audiocmp.py
[ -f ../shared/tools/audiocmp.py ] && cmp=../shared/tools/audiocmp.py
secs=${SECONDS_TO_RENDER:-30}
printf '%-40s %8s %8s %8s %8s %6s\n' song kit_env kit_spec xmp_env xmp_spec lr
for f in $files; do
  n=$(basename "$f" .s3m)
  cp "$f" "$tmp/$n.s3m"
  openmpt123 --quiet --render --filter 2 --samplerate 44100 --no-float --end-time "$secs" "$tmp/$n.s3m" >/dev/null 2>&1 || true
  "$build/kit_render" "$f" "$tmp/$n.kit.wav" --seconds "$secs" --until-end >/dev/null 2>&1 || true
  xmp -q -i linear -f 44100 -t "$secs" -o "$tmp/$n.xmp.wav" "$f" >/dev/null 2>&1 || true
  k=$(/usr/bin/python3 "$cmp" "$tmp/$n.s3m.wav" "$tmp/$n.kit.wav" 2>/dev/null | awk '{print $8, $10}')
  x=$(/usr/bin/python3 "$cmp" "$tmp/$n.s3m.wav" "$tmp/$n.xmp.wav" 2>/dev/null | awk '{print $8, $10}')
  lr=$(/usr/bin/python3 - "$tmp/$n.kit.wav" <<'PY'
import sys, wave, numpy as np
w = wave.open(sys.argv[1]); a = np.frombuffer(w.readframes(w.getnframes()), '<i2').reshape(-1, 2).astype(float)
l, r = a[:, 0], a[:, 1]; e = np.sqrt(((l - r) ** 2).mean()); s = np.sqrt(((l + r) ** 2).mean() / 4) + 1e-9
print('%.3f' % (e / s) if s > 1 else 'quiet')
PY
)
  printf '%-40s %8s %8s %8s %8s %6s\n' "$n" ${k:-- -} ${x:-- -} "$lr"
done
