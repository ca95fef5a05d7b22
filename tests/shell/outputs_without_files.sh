#!/usr/bin/env bash
# Outputs that are no plain file: the WAV into a pipe or standard output (the
# streaming header where it cannot seek back, the same sound as a file gets),
# the WAV of a run without sound (silence of the run's length), and the text
# lines into a standard output that is closed or full (one line, exit 1).
#   outputs_without_files.sh QUORVANE98 S3MTOOL SONG.s3m
set -uo pipefail
bin=$1
tool=$2
song=$3
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail=0
check() {  # name expected actual
  if [ "$2" != "$3" ]; then echo "FAIL $1: expected $2, got $3"; fail=1; else echo "ok   $1"; fi
}

# Reads a WAV from standard input, prints "RIFF-SIZE DATA-SIZE RATE CHANNELS
# BITS BYTES-OF-SOUND" (sizes in hex) and keeps the sound in $1.
reader() {
  python3 -c '
import struct, sys
d = sys.stdin.buffer.read()
assert d[0:4] == b"RIFF" and d[8:16] == b"WAVEfmt " and d[36:40] == b"data", d[:44]
riff, = struct.unpack("<I", d[4:8])
_, ch, rate, _, _, bits = struct.unpack("<HHIIHH", d[20:36])
size, = struct.unpack("<I", d[40:44])
open(sys.argv[1], "wb").write(d[44:])
print("%x %x %d %d %d %d" % (riff, size, rate, ch, bits, len(d) - 44))' "$1"
}
stream="ffffffff ffffffff"
no_sound=$'\033[B\033[B\r'  # the setup: No Sound

# The WAV to a pipe, by "-" and by /dev/stdout: the streaming header, and the
# sound a file gets. With "-" the text lines go to standard error.
"$bin" --headless --keys esc@150 --wav "$work/file.wav" </dev/null >"$work/credits" 2>&1
check "quorvane98 --wav FILE" 0 $?
tail -c +45 "$work/file.wav" >"$work/file.pcm"
file_bytes=$(stat -c %s "$work/file.pcm")
for name in - /dev/stdout; do
  got=$("$bin" --headless --keys esc@150 --wav "$name" </dev/null 2>"$work/err" | reader "$work/pipe.pcm")
  check "quorvane98 --wav $name into a pipe: exit (pipefail)" 0 $?
  check "quorvane98 --wav $name into a pipe: header" "$stream 44100 2 16 $file_bytes" "$got"
  cmp -s "$work/file.pcm" "$work/pipe.pcm"
  check "quorvane98 --wav $name into a pipe: the file's sound" 0 $?
done
check "quorvane98 --wav -: the text lines on standard error" "$(cat "$work/credits")" "$(cat "$work/err")"
"$tool" render "$song" "$work/song.wav" --seconds 3 --rate 22050
tail -c +45 "$work/song.wav" >"$work/song.pcm"
for name in - /dev/stdout; do
  got=$("$tool" render "$song" "$name" --seconds 3 --rate 22050 | reader "$work/pipe.pcm")
  check "s3mtool render $name into a pipe: exit (pipefail)" 0 $?
  check "s3mtool render $name into a pipe: header" "$stream 22050 2 16 264600" "$got"
  cmp -s "$work/song.pcm" "$work/pipe.pcm"
  check "s3mtool render $name into a pipe: the file's sound" 0 $?
done
# "-" redirected into a file: the exact sizes, from where the file stood.
printf 'before' >"$work/redirected"
"$tool" render "$song" - --seconds 3 --rate 22050 >>"$work/redirected"
check "s3mtool render - appended to a file: exit" 0 $?
got=$(tail -c +7 "$work/redirected" | reader "$work/pipe.pcm")
check "s3mtool render - appended to a file: the streaming header" "$stream 22050 2 16 264600" "$got"
"$tool" render "$song" - --seconds 3 --rate 22050 >"$work/redirected"
got=$(reader "$work/pipe.pcm" <"$work/redirected")
check "s3mtool render - into a file: exact sizes" "$(printf '%x %x' $((264600 + 36)) 264600) 22050 2 16 264600" "$got"

# No Sound: the WAV is the run's silence, 44100 Hz 16-bit stereo, 630 frames
# of sound a displayed frame (Esc at 150, then the 76-frame exit): to a file
# and to a pipe alike, with exact sizes (the length is known).
silence=$(( (150 + 76) * 630 * 4 ))
for to in file pipe; do
  if [ $to = file ]; then
    printf '%s' "$no_sound" | "$bin" --headless --keys esc@150 --wav "$work/silent.wav" >/dev/null
    rc=$?
    got=$(reader "$work/silent.pcm" <"$work/silent.wav")
  else
    got=$(printf '%s' "$no_sound" | "$bin" --headless --keys esc@150 --wav - 2>/dev/null |
          reader "$work/silent.pcm")
    rc=$?
  fi
  check "No Sound --wav to a $to: exit" 0 $rc
  check "No Sound --wav to a $to: header" "$(printf '%x %x' $((silence + 36)) $silence) 44100 2 16 $silence" "$got"
  check "No Sound --wav to a $to: silence" 0 "$(tr -d '\0' <"$work/silent.pcm" | wc -c)"
done
# Esc in the setup: a run of no frames, an empty WAV.
printf '\033' | "$bin" --headless --wav "$work/left.wav" >/dev/null
check "setup left: exit" 0 $?
check "setup left: an empty WAV" "24 0 44100 2 16 0" "$(reader "$work/left.pcm" <"$work/left.wav")"

# The text lines into a standard output that cannot take them: one line on
# standard error, exit 1; an output that works keeps 0 (show and setup ends).
for end in show setup; do
  keys=""
  [ $end = setup ] && keys=$'\033'
  for out in full closed null; do
    case $out in
      full) printf '%s' "$keys" | "$bin" --headless --keys esc@10 >/dev/full 2>"$work/err" ;;
      closed) printf '%s' "$keys" | "$bin" --headless --keys esc@10 >&- 2>"$work/err" ;;
      null) printf '%s' "$keys" | "$bin" --headless --keys esc@10 >/dev/null 2>"$work/err" ;;
    esac
    rc=$?
    case $out in
      full) want="1 quorvane98: standard output: cannot write the text: No space left on device" ;;
      closed) want="1 quorvane98: standard output: cannot write the text: Bad file descriptor" ;;
      null) want="0 " ;;
    esac
    check "$end end, standard output $out" "$want" "$rc $(cat "$work/err")"
  done
done
exit $fail
