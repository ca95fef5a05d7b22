#!/usr/bin/env bash
# One hour of show in virtual time: --headless with Esc before frame 252000
# and the sound written to a WAV. Prints the program's resident memory at each
# virtual minute (read from /proc while it runs; the minute from how much
# sound the WAV holds) and checks:
#   - resident memory grows by at most 1 MiB from minute 1 to minute 60;
#   - the WAV holds exactly frames x 630 sample frames (44100 Hz / 70 Hz):
#     the main loop shows frames 0..252000, then the 75-frame exit transition.
# The WAV (about 635 MB) goes to a temporary file that is removed at the end.
#
#   bench/soak.sh [BUILD_DIR]      (default build)
set -euo pipefail
cd "$(dirname "$0")/.."
bin=${1:-build}/quorvane98
[ -x "$bin" ] || { echo "soak: no $bin (make build first)" >&2; exit 2; }

esc=252000
rate=44100
bytes_per_second=$((rate * 4))  # 16-bit stereo
wav=$(mktemp /tmp/quorvane98-soak.XXXXXX.wav)
samples=$(mktemp /tmp/quorvane98-soak.XXXXXX.txt)
trap 'rm -f "$wav" "$samples"' EXIT

start=$(date +%s.%N)
"$bin" --headless --keys "esc@$esc" --wav "$wav" </dev/null >/dev/null &
pid=$!
# Pairs of (bytes of sound written so far, resident KiB), every 10 ms.
while kill -0 "$pid" 2>/dev/null; do
  rss=$(awk '/^VmRSS:/ {print $2}' "/proc/$pid/status" 2>/dev/null || true)
  size=$(stat -c %s "$wav" 2>/dev/null || echo 0)
  [ -n "$rss" ] && echo "$size $rss" >>"$samples"
  sleep 0.01
done
wait "$pid" || { echo "soak: the program ended with $?" >&2; exit 1; }
end=$(date +%s.%N)

size=$(stat -c %s "$wav")
frames=$(( (size - 44) / 4 ))
shown=$((esc + 1 + 75))
echo "soak: $(awk -v a="$start" -v b="$end" 'BEGIN {printf "%.1f", b - a}') s of real time for $shown frames (one hour and $(( (shown - 252000) )) frames)"
awk -v bps="$bytes_per_second" '
  { minute = int(($1 - 44) / bps / 60); if (!(minute in rss)) rss[minute] = $2; last = $2; lastMinute = minute
    if ($2 > peak) peak = $2 }
  END {
    for (m = 1; m <= 60; m += 1) if (m in rss) printf "soak: minute %2d  resident %6d KiB\n", m, rss[m]
    first = rss[1]; final = (60 in rss) ? rss[60] : last
    printf "soak: resident at minute 1 %d KiB, at minute %d %d KiB, growth %d KiB, peak %d KiB\n",
           first, (60 in rss) ? 60 : lastMinute, final, final - first, peak
    if (!(1 in rss)) { print "soak: FAIL no sample at minute 1"; exit 1 }
    if (final - first > 1024) { print "soak: FAIL resident memory grew by more than 1 MiB"; exit 1 }
  }' "$samples"
echo "soak: WAV $size bytes, $frames sample frames = $((frames / 630)) x 630 + $((frames % 630)); expected $shown x 630 = $((shown * 630))"
if [ "$frames" -ne $((shown * 630)) ]; then
  echo "soak: FAIL the WAV is not exactly $shown frames of sound"
  exit 1
fi
echo "soak: ok"
