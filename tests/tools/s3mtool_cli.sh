#!/bin/bash
# s3mtool convert from the outside: a good file gives an image and exit 0, a
# cut or foreign file an error line and a non-zero exit, no image.
#   s3mtool_cli.sh S3MTOOL [REPRO_DIR]
set -u
tool=$1
repro=${2:-}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

# A minimal S3M: one order, one pattern (64 rows, a note on row 0), and one
# looped square-wave instrument; speed 6, tempo 125: the song lasts 7.68 s.
python3 - "$work/good.s3m" "$work/empty.s3m" <<'PY'
import sys, struct
def song(with_sample):
    h = bytearray(96)
    h[0:4] = b'tiny'; h[28] = 0x1A; h[29] = 16
    ins = 1 if with_sample else 0
    struct.pack_into('<HHHHHH', h, 32, 2, ins, 1, 0, 0x1320, 2)
    h[44:48] = b'SCRM'; h[48] = 64; h[49] = 6; h[50] = 125; h[51] = 0xB0
    h[64:96] = bytes([0, 8] + [255] * 30)
    f = h + bytes([0, 255])
    if not with_sample:
        return f + struct.pack('<H', 0)  # pattern 0 at parapointer 0: empty
    f += b'\0' * 4  # two parapointers, filled below
    f += b'\0' * (-len(f) % 16)
    ins_at = len(f)
    f += bytearray(80)
    f += b'\0' * (-len(f) % 16)
    pat_at = len(f)
    rows = bytes([32 | 0, 0x40, 1]) + bytes(64)
    f += struct.pack('<H', len(rows) + 2) + rows
    f += b'\0' * (-len(f) % 16)
    smp_at = len(f)
    f += bytes(([200] * 32 + [56] * 32) * 8)
    f = bytearray(f)
    struct.pack_into('<HH', f, 98, ins_at // 16, pat_at // 16)
    f[ins_at] = 1
    f[ins_at + 13] = 0; struct.pack_into('<H', f, ins_at + 14, smp_at // 16)
    struct.pack_into('<III', f, ins_at + 16, 512, 0, 512)
    f[ins_at + 28] = 64; f[ins_at + 31] = 1
    struct.pack_into('<I', f, ins_at + 32, 8363)
    f[ins_at + 76:ins_at + 80] = b'SCRS'
    return bytes(f)
open(sys.argv[1], 'wb').write(song(True))
open(sys.argv[2], 'wb').write(song(False))
PY

"$tool" convert "$work/empty.s3m" "$work/empty.img" 2>"$work/err" || fail "empty song: $(cat "$work/err")"
# header 105, one order, one empty pattern record (66 + 2), nothing else
[[ $(stat -c %s "$work/empty.img") == 174 ]] || fail "image size $(stat -c %s "$work/empty.img")"

"$tool" convert "$work/good.s3m" "$work/good.img" 2>"$work/err" || fail "good file: $(cat "$work/err")"
[[ -s "$work/good.img" ]] || fail "no image written"

head -c 60 "$work/good.s3m" >"$work/cut.s3m"
if "$tool" convert "$work/cut.s3m" "$work/cut.img" 2>"$work/err"; then fail "cut file accepted"; fi
grep -q "cut.s3m: " "$work/err" || fail "no error line: $(cat "$work/err")"
[[ ! -e "$work/cut.img" ]] || fail "image written for a cut file"

if "$tool" convert "$work/missing.s3m" "$work/m.img" 2>/dev/null; then fail "missing file accepted"; fi
if "$tool" convert 2>/dev/null; then fail "no arguments accepted"; fi
# render: until the song's end, or for --seconds; at --rate; never silent.
wavinfo() {
  python3 - "$1" <<'PY'
import sys, wave, struct
w = wave.open(sys.argv[1], 'rb')
n = w.getnframes()
a = struct.unpack('<%dh' % (n * 2), w.readframes(n))
print(w.getframerate(), w.getnchannels(), w.getsampwidth(), '%.3f' % (n / w.getframerate()),
      max(abs(v) for v in a) if a else 0)
PY
}
"$tool" render "$work/good.s3m" "$work/full.wav" 2>"$work/err" || fail "render: $(cat "$work/err")"
read -r rate ch width dur peak < <(wavinfo "$work/full.wav")
[[ $rate == 44100 && $ch == 2 && $width == 2 ]] || fail "format $rate/$ch/$width"
# The end is seen on the song's last tick or the next, then the frame ends.
awk -v d="$dur" 'BEGIN {exit !(d >= 7.65 && d <= 7.71)}' || fail "song of 7.68 s rendered as $dur s"
((peak > 1000)) || fail "silent render (peak $peak)"
"$tool" render "$work/good.s3m" "$work/short.wav" --seconds 2 --rate 22050 || fail "short render"
read -r rate ch width dur peak < <(wavinfo "$work/short.wav")
[[ $rate == 22050 && $dur == 2.000 ]] || fail "--seconds 2 --rate 22050 gave $dur s at $rate"
"$tool" render "$work/good.s3m" "$work/loop.wav" --seconds 10 --loop || fail "looped render"
read -r rate ch width dur peak < <(wavinfo "$work/loop.wav")
[[ $dur == 10.000 ]] || fail "--loop --seconds 10 gave $dur s"
if "$tool" render "$work/cut.s3m" "$work/cut.wav" 2>/dev/null; then fail "cut file rendered"; fi

# Read and write failures: one line naming the file, exit 1, nothing left.
# (As root a read-only directory is writable, so that case runs as nobody.)
as_user=()
[[ $(id -u) == 0 ]] && as_user=(setpriv --reuid=65534 --regid=65534 --clear-groups)
expect_fail() {  # NAME COMMAND...: exit 1 and exactly one line on stderr
  local name=$1; shift
  "$@" 2>"$work/err"; local rc=$?
  [[ $rc == 1 ]] || fail "$name: exit $rc: $(cat "$work/err")"
  [[ $(wc -l <"$work/err") == 1 ]] || fail "$name: not one line: $(cat "$work/err")"
}
expect_fail "directory input" "$tool" convert "$work" "$work/d.img"
grep -q "Is a directory" "$work/err" || fail "directory input: $(cat "$work/err")"
expect_fail "directory input (render)" "$tool" render "$work" "$work/d.wav"
# Inputs that are no S3M file and could block or never end: a device, a pipe
# with no writer, one held open with no data, and a file larger than any S3M
# file (sparse: it takes no room). Each is refused with one line before it is
# read, and nothing is written (a run that read them would be stopped by
# `timeout` and fail).
mkfifo "$work/fifo"
truncate -s 268697581 "$work/huge.s3m"  # one byte above the largest S3M file
truncate -s 268697580 "$work/largest.s3m"  # the largest: read, then found foreign
exec 7<>"$work/fifo"  # a writer that never writes, for the held-open case
for input in /dev/zero /dev/urandom "$work/fifo" "$work/huge.s3m"; do
  for command in convert render; do
    expect_fail "$command $input" timeout 20 "$tool" "$command" "$input" "$work/out.bin"
    case $input in
      *huge.s3m) want="larger than 268697580 bytes" ;;
      *) want="not a regular file" ;;
    esac
    grep -q "$input: cannot read the file: $want" "$work/err" || fail "$command $input: $(cat "$work/err")"
    [[ ! -e "$work/out.bin" ]] || fail "$command $input: wrote a file"
  done
done
exec 7>&-
expect_fail "the largest size is read" timeout 20 "$tool" convert "$work/largest.s3m" "$work/out.bin"
grep -q "largest.s3m: not an S3M file" "$work/err" || fail "largest: $(cat "$work/err")"
rm -f "$work/huge.s3m" "$work/largest.s3m"
# The machine's /dev/full, which the next cases rely on: a broken machine
# says so in one line rather than failing them as the tool's fault.
[[ -c /dev/full ]] || fail "/dev/full is not a character device: this machine is broken, not the tool"
expect_fail "full disk" "$tool" convert "$work/good.s3m" /dev/full
grep -q "/dev/full: cannot write" "$work/err" || fail "full disk: $(cat "$work/err")"
[[ -c /dev/full ]] || fail "/dev/full is gone"
mkdir "$work/ro" && chmod 555 "$work/ro" && chmod 755 "$work"
expect_fail "read-only directory" "${as_user[@]}" "$tool" convert "$work/good.s3m" "$work/ro/x.img"
[[ ! -e "$work/ro/x.img" ]] || fail "image left in a read-only directory"
expect_fail "not a directory" "$tool" convert "$work/good.s3m" "$work/good.s3m/x.img"
expect_fail "render to a full disk" "$tool" render "$work/good.s3m" /dev/full
grep -q "/dev/full: cannot write the sound: No space left on device" "$work/err" || fail "render full: $(cat "$work/err")"
expect_fail "render into a read-only directory" "${as_user[@]}" "$tool" render "$work/good.s3m" "$work/ro/x.wav"
[[ ! -e "$work/ro/x.wav" ]] || fail "WAV left in a read-only directory"
# Writes past 100 KiB fail midway (SIGXFSZ ignored): the cut WAV is removed.
expect_fail "render past the file size limit" bash -c "trap '' XFSZ; ulimit -f 100; exec \"\$0\" render \"\$1\" \"\$2\"" "$tool" "$work/good.s3m" "$work/big.wav"
grep -q "big.wav: cannot write the sound: File too large" "$work/err" || fail "size limit: $(cat "$work/err")"
[[ ! -e "$work/big.wav" ]] || fail "cut WAV left behind"
[[ -c /dev/full ]] || fail "/dev/full is gone"
# A failed write leaves the file that was there as it was (convert writes
# through the same temporary file; its images here are too small to cut),
# and no temporary file beside it.
for cmd in render; do
  echo old >"$work/old.out"
  expect_fail "$cmd over a file, failing" bash -c "trap '' XFSZ; ulimit -f 1; exec \"\$0\" $cmd \"\$1\" \"\$2\"" "$tool" "$work/good.s3m" "$work/old.out"
  [[ $(cat "$work/old.out") == old ]] || fail "$cmd: the old file was changed"
  [[ -z $(find "$work" -maxdepth 1 -name '.q98-*') ]] || fail "$cmd: temporary file left behind"
done
rm -f "$work/old.out"

# A signal ends a render at once with 128 + its number; the WAV is valid up to
# the last frame written (its header says how much).
for sig in INT TERM HUP; do
  # (At 22050 Hz an hour of sound takes about half a second to render on
  # this machine: long enough to be caught mid-render.)
  "$tool" render "$work/good.s3m" "$work/sig.wav" --loop --seconds 3600 --rate 22050 2>"$work/err" &
  pid=$!
  # The WAV's file (without a name yet, or a temporary one beside its
  # target) fills once the render runs (its signal handlers are set by
  # then); the render is stopped so that the signal surely comes mid-render.
  # A regular file of this test's folder (not an emulator's own files) that
  # is not the song (open for a moment while it is read, before the handlers
  # are set) nor the error file, with sound past its header; shell tests
  # first, so that the wait stays quick on a busy processor.
  writing() {
    local fd
    for fd in /proc/"$pid"/fd/*; do
      [[ -f $fd && -s $fd && ! $fd -ef "$work/good.s3m" && ! $fd -ef "$work/err" ]] &&
        [[ $(readlink "$fd" 2>/dev/null) == "$work"/* ]] &&
        (($(stat -L -c %s "$fd" 2>/dev/null || echo 0) > 44)) && return 0
    done
    return 1
  }
  until writing || ! kill -0 "$pid" 2>/dev/null; do :; done
  kill -STOP "$pid"
  kill -"$sig" "$pid"
  kill -CONT "$pid"
  wait "$pid"; rc=$?
  want=$((128 + $(kill -l "$sig")))
  [[ $rc == "$want" ]] || fail "SIG$sig: exit $rc, not $want: $(cat "$work/err")"
  [[ ! -s "$work/err" ]] || fail "SIG$sig: $(cat "$work/err")"
  python3 - "$work/sig.wav" <<'PY' || fail "SIG$sig: the WAV is not whole"
import os, sys, wave
w = wave.open(sys.argv[1], 'rb')
n = w.getnframes()
assert n > 0 and 44 + n * 4 == os.path.getsize(sys.argv[1]), (n, os.path.getsize(sys.argv[1]))
PY
  rm -f "$work/sig.wav"
done

# Malformed command lines: exit 2, one line naming the option.
bad_cli() {  # EXPECTED-TEXT ARGS...
  local want=$1; shift
  "$tool" "$@" 2>"$work/err" >/dev/null; local rc=$?
  [[ $rc == 2 ]] || fail "$*: exit $rc: $(cat "$work/err")"
  [[ $(wc -l <"$work/err") == 1 ]] || fail "$*: not one line: $(cat "$work/err")"
  grep -qF -- "$want" "$work/err" || fail "$*: $(cat "$work/err")"
  [[ ! -e "$work/bad.wav" ]] || fail "$*: wrote a file"
}
g="$work/good.s3m"
for s in nan inf -inf 1e9 1e300 0 -1 3600.5 '' 2x ' 2' 0x10; do
  bad_cli "--seconds: '$s' is not a number of seconds" render "$g" "$work/bad.wav" --seconds "$s"
done
bad_cli "--seconds: expects N" render "$g" "$work/bad.wav" --seconds
bad_cli "--loop: needs --seconds" render "$g" "$work/bad.wav" --loop
bad_cli "--loop: takes no value" render "$g" "$work/bad.wav" --loop=1 --seconds 1
for r in 7999 192001 44.1k -44100; do
  bad_cli "--rate: '$r' is not a rate in Hz" render "$g" "$work/bad.wav" --rate "$r"
done
bad_cli "expects a command" bogus
bad_cli "expects a command"
bad_cli "OUT: required" render "$g"
bad_cli "extra: not an option or argument" convert "$g" "$work/bad.img" extra
"$tool" render "$g" "$work/max.wav" --seconds 3600e-3 || fail "--seconds 3.6 refused"
bad_cli "--loop: given more than once" render "$g" "$work/bad.wav" --loop --loop --seconds 1
bad_cli "--seconds: given more than once" render "$g" "$work/bad.wav" --seconds 1 --seconds 2
# However long an argument, one line (a matcher recursing per character
# would overflow its stack), the value shown at most 60 characters, then "...".
long_a=$(printf 'a%.0s' $(seq 1 30000))
long_1=$(printf '1%.0s' $(seq 1 30000))
shown_a="${long_a:0:60}..."
shown_1="${long_1:0:60}..."
bad_cli "$shown_a: not an option or argument here" render a b "$long_a"
bad_cli "--seconds: '$shown_1' is not a number of seconds" render x y --seconds "$long_1"
bad_cli "--rate: '$shown_1' is not a rate in Hz" render x y --rate "$long_1"
[[ $(wc -c <"$work/err") -lt 200 ]] || fail "a long value gave a long line"
# The shortest render is one frame of output (1/70 s): 630 stereo 16-bit
# frames at 44100 Hz.
for s in 1e-320 0.0000001 0.001; do
  "$tool" render "$g" "$work/short.wav" --seconds "$s" || fail "--seconds $s refused"
  [[ $(stat -c %s "$work/short.wav") == $((44 + 630 * 4)) ]] || fail "--seconds $s: not one frame: $(stat -c %s "$work/short.wav") bytes"
done
"$tool" --help | grep -q "Exit codes:" || fail "no exit codes in --help"

# A pattern that packs to more than a record holds is cut with a warning, and
# the image plays (under AddressSanitizer this catches any read past it).
if [[ -n $repro && -f $repro/pattern-wrap.s3m ]]; then
  "$tool" convert "$repro/pattern-wrap.s3m" "$work/wrap.img" 2>"$work/err" || fail "pattern-wrap: $(cat "$work/err")"
  grep -q "pattern 0: packs to 65546 bytes" "$work/err" || fail "pattern-wrap: no warning: $(cat "$work/err")"
  "$tool" render "$repro/pattern-wrap.s3m" "$work/wrap.wav" --seconds 2 2>/dev/null || fail "pattern-wrap render"
  # The lowest note at C2Spd 1, in both tunings: periods beyond 32 bits.
  for f in c2spd1-c0.s3m c2spd1-c0-it.s3m; do
    "$tool" render "$repro/$f" "$work/low.wav" --seconds 2 2>"$work/err" || fail "$f: $(cat "$work/err")"
  done
else
  # The rest passed; the cases from the test material did not run.
  why="test material missing: ${repro:-no folder given}/pattern-wrap.s3m (set QUORVANE_TESTDATA_DIR)"
  [[ ${CI:-} == true ]] && fail "under CI: $why"
  echo "skip: $why"
  exit 77
fi
echo ok
