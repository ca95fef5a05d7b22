#!/bin/bash
# s3mtool convert from the outside: a good file gives an image and exit 0, a
# cut or foreign file an error line and a non-zero exit, no image.
set -u
tool=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

# A minimal S3M: header with one order, no instruments, one empty pattern.
python3 - "$work/good.s3m" <<'PY'
import sys, struct
h = bytearray(96)
h[0:4] = b'tiny'; h[28] = 0x1A; h[29] = 16
struct.pack_into('<HHHHHH', h, 32, 2, 0, 1, 0, 0x1320, 2)
h[44:48] = b'SCRM'; h[48] = 64; h[49] = 6; h[50] = 125; h[51] = 0xB0
h[64:96] = bytes([0, 8] + [255] * 30)
body = bytes([0, 255]) + struct.pack('<H', 0)  # orders; pattern 0 at parapointer 0
open(sys.argv[1], 'wb').write(h + body)
PY

"$tool" convert "$work/good.s3m" "$work/good.img" 2>"$work/err" || fail "good file: $(cat "$work/err")"
[[ -s "$work/good.img" ]] || fail "no image written"
# header 105, one order, one empty pattern record (66 + 2), no used table
[[ $(stat -c %s "$work/good.img") == 174 ]] || fail "image size $(stat -c %s "$work/good.img")"

head -c 60 "$work/good.s3m" >"$work/cut.s3m"
if "$tool" convert "$work/cut.s3m" "$work/cut.img" 2>"$work/err"; then fail "cut file accepted"; fi
grep -q "cut.s3m: " "$work/err" || fail "no error line: $(cat "$work/err")"
[[ ! -e "$work/cut.img" ]] || fail "image written for a cut file"

if "$tool" convert "$work/missing.s3m" "$work/m.img" 2>/dev/null; then fail "missing file accepted"; fi
if "$tool" convert 2>/dev/null; then fail "no arguments accepted"; fi
echo ok
