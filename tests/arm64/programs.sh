#!/usr/bin/env bash
# The ARM64 programs under qemu-aarch64 against the native ones: the same
# headless frames, sound, standard output, standard error and exit codes for
# several key scripts, setup answers (piped key bytes), clocks and heap
# sizes, the whole show included; a session saved on one replayed on the
# other; s3mtool's images and renders of every test song byte for byte.
#   programs.sh QUORVANE98 S3MTOOL NATIVE_BUILD TESTDATA
# QUORVANE98 and S3MTOOL start the ARM64 programs (through the emulator).
set -u
arm=$(realpath "$1")
arm_tool=$(realpath "$2")
native=$(cd "$3" && pwd)
testdata=$4
source=$(cd "$(dirname "$0")/../.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}

# run NAME INPUT PROGRAM ARGS...: PROGRAM with INPUT (printf format) on
# standard input; its output, errors and exit code land in $work/NAME.*.
run() {
  local name=$1 input=$2
  shift 2
  printf "$input" | "$@" >"$work/$name.out" 2>"$work/$name.err"
  echo $? >"$work/$name.code"
}

# same NAME: the native and the ARM64 run NAME gave the same output, errors
# and exit code.
same() {
  local name=$1 part
  for part in out err code; do
    cmp -s "$work/x86-$name.$part" "$work/arm-$name.$part" ||
      fail "$name: standard $part differs from x86-64: $(head -c 300 "$work/arm-$name.$part")"
  done
}

# Headless runs: NAME|KEY SCRIPT|SETUP ANSWERS|EXTRA OPTIONS. An empty key
# script is the whole show (Esc only at its end).
cases=(
  "defaults|esc@140||"
  "whole-show|||"
  "pages|space@60,space@200-205,esc@330|\r\r\r|"
  "space-held|space@10-400,esc@700|\r|--clock 07:30:00.00"
  "no-sound|space@20,esc@90|\033[B\033[B\r|"
  "rate-mode|esc@70|\r\033[B\r\033[B\033[B\r|--clock 23:59:59.50"
  "mono-8bit|esc@40|\r\033[A\r\033[B\033[B\033[B\r|"
  "esc-early|esc@1|\r|"
  "small-heap|esc@200||--heap 400000"
  "too-small-heap|esc@200||--heap 65536"
  "setup-esc||\033|"
)
for entry in "${cases[@]}"; do
  IFS='|' read -r name keys setup extra <<<"$entry"
  args=(--headless)
  [ -n "$keys" ] && args+=(--keys "$keys")
  read -r -a more <<<"$extra"
  args+=("${more[@]}")
  for machine in x86 arm; do
    mkdir -p "$work/$machine-$name-frames"
    program=("$native/quorvane98")
    [ $machine = arm ] && program=("$arm")
    run "$machine-$name" "$setup" "${program[@]}" "${args[@]}" \
      --frames-dir "$work/$machine-$name-frames" --wav "$work/$machine-$name.wav"
  done
  same "$name"
  [ "$(cat "$work/x86-$name.code")" = 0 ] ||
    fail "$name: the x86-64 run ended with $(cat "$work/x86-$name.code"): $(head -c 300 "$work/x86-$name.err")"
  count=$(ls "$work/x86-$name-frames" | wc -l)
  diff -rq "$work/x86-$name-frames" "$work/arm-$name-frames" >/dev/null ||
    fail "$name: the frames differ from x86-64 ($count frames)"
  if [ -f "$work/x86-$name.wav" ]; then
    cmp -s "$work/x86-$name.wav" "$work/arm-$name.wav" || fail "$name: the WAV differs from x86-64"
  else
    [ ! -e "$work/arm-$name.wav" ] || fail "$name: a WAV where x86-64 writes none"
  fi
  echo "$name: $count frames, $(stat -c %s "$work/x86-$name.wav" 2>/dev/null || echo no) WAV bytes"
  rm -rf "$work"/*-"$name"-frames "$work"/*-"$name".wav
done
# The cases must show something: the whole show runs to its end.
[ "$(grep -c . "$work/x86-whole-show.out")" -gt 0 ] || fail "whole-show: no lines at the end"

# The WAV on standard output ("-"): the same bytes there.
run x86-stdout-wav '' "$native/quorvane98" --headless --keys space@5,esc@50 --wav -
run arm-stdout-wav '' "$arm" --headless --keys space@5,esc@50 --wav -
same stdout-wav
[ "$(head -c 4 "$work/arm-stdout-wav.out")" = RIFF ] || fail "--wav -: no WAV on standard output"

# A session saved by the ARM64 program replays on the x86-64 one to the same
# frames, and the other way round.
for from in arm x86; do
  to=x86
  [ $from = x86 ] && to=arm
  saver=("$arm")
  [ $from = x86 ] && saver=("$native/quorvane98")
  player=("$native/quorvane98")
  [ $to = arm ] && player=("$arm")
  mkdir -p "$work/saved" "$work/replayed"
  run "save-$from" '\033[B\r\r\r' "${saver[@]}" --headless --keys space@30,esc@90 --clock 01:02:03.04 \
    --frames-dir "$work/saved" --save-session "$work/$from.session"
  run "replay-$to" '' "${player[@]}" --headless --session "$work/$from.session" \
    --frames-dir "$work/replayed"
  for name in "save-$from" "replay-$to"; do
    [ "$(cat "$work/$name.code")" = 0 ] || fail "session $name: exit $(cat "$work/$name.code"): $(cat "$work/$name.err")"
  done
  [ -n "$(ls "$work/saved")" ] && diff -rq "$work/saved" "$work/replayed" >/dev/null ||
    fail "a session saved on $from replays on $to with other frames"
  rm -rf "$work/saved" "$work/replayed"
done
cmp -s "$work/arm.session" "$work/x86.session" || fail "the same run saves another session on ARM64"

# Malformed options and refusals: the same line and code.
for entry in heap:--heap=12x keys:--keys=foo@ clock:--clock=25:00:00.00 scaling:--scaling=big \
             frames:--frames-dir=/nonexistent/x record-size:--record-size=0x0; do
  IFS=: read -r label option <<<"$entry"
  run "x86-$label" '' "$native/quorvane98" --headless "$option"
  run "arm-$label" '' "$arm" --headless "$option"
  same "$label"
done

# --help: the same text but for the program's own path in the usage line and
# the kernels it names (each processor's own: NEON here).
"$native/quorvane98" --help 2>&1 | sed -E 's|^Usage: [^ ]*|Usage: PROGRAM|; s|^Kernels on this processor: .*|Kernels: KERNELS|' >"$work/x86-help"
"$arm" --help 2>&1 | sed -E 's|^Usage: [^ ]*|Usage: PROGRAM|; s|^Kernels on this processor: .*|Kernels: KERNELS|' >"$work/arm-help"
grep -q '^Usage: PROGRAM' "$work/x86-help" || fail "--help: no usage line"
grep -q '^Kernels on this processor: NEON composing the frame, NEON mixing\.$' <("$arm" --help 2>&1) ||
  fail "--help: the ARM64 program does not name its NEON kernels"
cmp -s "$work/x86-help" "$work/arm-help" || fail "--help differs: $(diff "$work/x86-help" "$work/arm-help" | head -5)"

# s3mtool: the tune's image and renders, and every test song's, byte for byte.
songs=("$source/assets/tune.s3m")
for song in "$testdata"/s3m/*/*.s3m; do
  [ -f "$song" ] && songs+=("$song")
done
if [ ${#songs[@]} -eq 1 ]; then
  [ "${CI:-}" = true ] && fail "no test songs in $testdata (CI=true)"
  echo "(no test songs in $testdata: the tune alone)"
fi
for song in "${songs[@]}"; do
  base=$(basename "$song" .s3m)
  for machine in x86 arm; do
    tool=("$native/s3mtool")
    [ $machine = arm ] && tool=("$arm_tool")
    "${tool[@]}" convert "$song" "$work/$machine-$base.img" 2>/dev/null
    echo $? >"$work/$machine-$base.convert"
    seconds=()
    [ "$base" = tune ] && seconds=(--seconds 90)
    "${tool[@]}" render "$song" "$work/$machine-$base.wav" "${seconds[@]}" 2>"$work/$machine-$base.err"
    echo $? >>"$work/$machine-$base.err"
    "${tool[@]}" render "$song" "$work/$machine-$base-22k.wav" --rate 22050 --seconds 8 --loop 2>/dev/null
  done
  [ -s "$work/x86-$base.wav" ] || fail "s3mtool render $base: no WAV on x86-64"
  for file in .img .convert .wav .err -22k.wav; do
    cmp -s "$work/x86-$base$file" "$work/arm-$base$file" || fail "s3mtool $base: $file differs"
  done
  rm -f "$work"/*-"$base"*
done
echo "s3mtool: ${#songs[@]} songs"

[ $failures -eq 0 ] || exit 1
echo "ARM64 programs under qemu: as on x86-64"
