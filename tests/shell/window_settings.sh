#!/usr/bin/env bash
# The window under a virtual X server: each --scaling mode puts the picture
# where it should be in a 1000x800 window with black borders; F12 writes the
# frame on screen as the indexed PNG --frames-dir writes; a screenshot that
# cannot be written is one line on standard error and the show goes on; the
# window has the program's name as title and the logo as icon; resizing keeps
# the mode.
# Usage: window_settings.sh PROGRAM
set -uo pipefail
bin=$1
fail=0
check() {  # name expected actual
  if [ "$2" != "$3" ]; then echo "FAIL $1: expected $2, got $3"; fail=1; else echo "ok   $1"; fi
}
# The Debian python3, which has the numpy install-deps installs.
here=$(cd "$(dirname "$0")" && pwd)
py=/usr/bin/python3
[ -x "$py" ] || py=python3
for tool in Xvfb xdotool xwd xprop ffmpeg "$py"; do
  command -v "$tool" >/dev/null 2>&1 || { echo "FAIL: $tool missing (scripts/install-deps test installs it)"; exit 1; }
done
. "$(dirname "$0")/../support/xvfb.sh"
work=$(mktemp -d /tmp/q98_window.XXXXXX)
trap 'stop_xvfb; rm -rf "$work"' EXIT
mkdir -p "$work/shots" "$work/frames"

# Inside the X server: for each mode, the window's picture after a second and
# a half; in integer mode also F12, and once F12 into a folder that does not
# exist.
# QUORVANE_PRELOAD (set by scripts/ci-sanitize) keeps the GL driver loaded
# for the whole run, so that LeakSanitizer can still tell what its memory is
# when SDL has unloaded it.
start_xvfb 1280x1024x24 || exit 1
SDL_AUDIODRIVER=dummy bash -c '
  bin=$1 work=$2 preload=$3
  window_of() {  # pid: the window id, once it is there
    for _ in $(seq 50); do
      id=$(xdotool search --sync --onlyvisible --pid "$1" --name "^quorvane98$" 2>/dev/null | head -1)
      [ -n "$id" ] && { echo "$id"; return; }
      sleep 0.1
    done
  }
  for mode in aspect integer smooth square; do
    LD_PRELOAD="$preload" "$bin" --window 1000x800 --scaling $mode --screenshot-dir "$work/shots" </dev/null \
      >/dev/null 2>"$work/$mode.err" &
    pid=$!
    id=$(window_of $pid)
    sleep 1.5
    xwd -silent -id "$id" -out "$work/$mode.xwd"
    if [ $mode = integer ]; then
      xdotool getwindowname "$id" >"$work/title"
      xprop -id "$id" -notype 32c _NET_WM_ICON | head -c 200 >"$work/icon"
      xdotool key --window "$id" F12
      sleep 0.3
      # Resizing keeps the mode: 700x700 takes k = 2.
      xdotool windowsize "$id" 700 700
      sleep 0.5
      xwd -silent -id "$id" -out "$work/resized.xwd"
    fi
    kill -TERM $pid
    wait $pid
    echo $? >"$work/$mode.rc"
  done
  # A folder that goes away after the start.
  mkdir "$work/missing"
  LD_PRELOAD="$preload" "$bin" --screenshot-dir "$work/missing" </dev/null >/dev/null 2>"$work/missing.err" &
  pid=$!
  id=$(window_of $pid)
  rmdir "$work/missing"
  sleep 0.5
  xdotool key --window "$id" F12
  sleep 0.5
  kill -0 $pid && echo running >"$work/missing.alive"
  kill -TERM $pid
  wait $pid
' _ "$bin" "$work" "${QUORVANE_PRELOAD:-}"
stop_xvfb

for mode in aspect integer smooth square resized; do
  if [ $mode != resized ]; then
    check "$mode: ended by SIGTERM" 143 "$(cat "$work/$mode.rc" 2>/dev/null)"
    # F12 (in the integer run) says where the screenshot went; nothing else.
    check "$mode: nothing else on standard error" "" \
      "$(grep -Ev '^screenshot: .*/shots/quorvane98-[0-9-]+\.png \(frame [0-9]+\)$' "$work/$mode.err" 2>/dev/null)"
  fi
  ffmpeg -v error -y -i "$work/$mode.xwd" -f rawvideo -pix_fmt rgb24 "$work/$mode.rgb" ||
    { echo "FAIL $mode: window picture not taken"; fail=1; }
done
check "window title" "quorvane98" "$(cat "$work/title" 2>/dev/null)"
# _NET_WM_ICON = 320, 320, ...: the logo in a transparent square.
check "window icon" "_NET_WM_ICON = 320, 320," "$(grep -o '^_NET_WM_ICON = 320, 320,' "$work/icon")"

# Where the picture is: everything outside the expected rectangle is black,
# the picture reaches its left, right and bottom edges (the logo strip at the
# top may be dark), and only smooth filtering makes colours between palette
# entries.
"$py" - "$work" <<'EOF' || fail=1
import sys, numpy as np
work = sys.argv[1]
expected = {  # x, y, width, height in the 1000x800 window (700x700 once resized)
    "aspect": (0, 25, 1000, 750),
    "integer": (20, 40, 960, 720),
    "smooth": (0, 25, 1000, 750),
    "square": (0, 87, 1000, 625),
    "resized": (30, 110, 640, 480),
}
bad = 0
colours = {}
for mode, (x, y, w, h) in expected.items():
    try:
        size = (700, 700) if mode == "resized" else (800, 1000)
        img = np.fromfile(f"{work}/{mode}.rgb", dtype=np.uint8).reshape(*size, 3)
    except Exception as e:
        print(f"FAIL {mode}: {e}"); bad = 1; continue
    lit = img.max(axis=2) > 0
    outside = lit.copy()
    outside[y:y + h, x:x + w] = False
    cols = np.where(lit.any(axis=0))[0]
    rows = np.where(lit.any(axis=1))[0]
    got = (int(cols[0]), int(cols[-1]) + 1, int(rows[-1]) + 1) if len(cols) else None
    ok = not outside.any() and got == (x, x + w, y + h) and rows[0] >= y
    print(("ok  " if ok else "FAIL") + f" {mode}: picture in {w}x{h} at {x},{y} (lit columns "
          f"{got and got[:2]}, last lit row {got and got[2]}, lit outside: {int(outside.sum())})")
    bad |= not ok
    colours[mode] = len(np.unique(img[y:y + h, x:x + w].reshape(-1, 3), axis=0))
if "smooth" in colours and "aspect" in colours:
    ok = colours["aspect"] <= 256 < colours["smooth"]
    print(("ok  " if ok else "FAIL") + f" colours: aspect {colours['aspect']}, smooth {colours['smooth']}")
    bad |= not ok
sys.exit(bad)
EOF

# F12: one PNG named quorvane98-YYYYMMDD-HHMMSS-NNN.png, 320x200 8-bit
# indexed, the same picture as one of the frames --frames-dir writes.
shots=$(ls "$work/shots")
check "one screenshot" 1 "$(echo "$shots" | grep -c .)"
if echo "$shots" | grep -Eq '^quorvane98-[0-9]{8}-[0-9]{6}-[0-9]{3}\.png$'; then
  echo "ok   screenshot name $shots"
else
  echo "FAIL screenshot name: $shots"; fail=1
fi
shot="$work/shots/$(echo "$shots" | head -1)"
check "screenshot is 320x200, 8-bit, indexed" "00000140000000c80803" \
  "$(od -An -tx1 -j16 -N10 "$shot" 2>/dev/null | tr -d ' \n')"
check "F12's line names the file" "screenshot: $shot (frame" "$(grep -o "^screenshot: .* (frame" "$work/integer.err")"
# The pixels' aspect (pHYs: 6 across, 5 down per unit: pixels 5 wide to 6
# high, a 4:3 picture) and the frame shown (Frame text) ride with it.
check "screenshot pHYs and Frame" "(6, 5, 0) $(grep -o '(frame [0-9]*' "$work/integer.err" | tr -dc 0-9)" \
  "$("$py" -c '
import struct, sys
sys.path.insert(0, sys.argv[2])
import indexed_png
data = open(sys.argv[1], "rb").read()
at = data.find(b"pHYs")
print(struct.unpack(">IIB", data[at + 4:at + 13]) if at > 0 else None, indexed_png.read(sys.argv[1])[4].get("Frame"))
' "$shot" "$here")"
"$bin" --headless --keys esc@400 --frames-dir "$work/frames" </dev/null >/dev/null
ffmpeg -v error -y -framerate 70 -i "$work/frames/%06d.png" -f rawvideo -pix_fmt rgb24 "$work/frames.rgb"
ffmpeg -v error -y -i "$shot" -f rawvideo -pix_fmt rgb24 "$work/shot.rgb"
"$py" - "$work" <<'EOF' || fail=1
import sys, numpy as np
work = sys.argv[1]
frames = np.fromfile(f"{work}/frames.rgb", dtype=np.uint8).reshape(-1, 192000)
shot = np.fromfile(f"{work}/shot.rgb", dtype=np.uint8)
same = [i for i in range(len(frames)) if shot.size == 192000 and (frames[i] == shot).all()]
print(("ok  " if same else "FAIL") + f" screenshot is headless frame {same[:1]}")
sys.exit(0 if same else 1)
EOF

# A screenshot that cannot be written: one line, and the show goes on.
check "failed screenshot: one line" 1 "$(grep -c . "$work/missing.err")"
case "$(cat "$work/missing.err")" in
  "quorvane98: screenshot: cannot write $work/missing/quorvane98-"*) echo "ok   failed screenshot message" ;;
  *) echo "FAIL failed screenshot message: $(cat "$work/missing.err")"; fail=1 ;;
esac
check "failed screenshot: show goes on" running "$(cat "$work/missing.alive" 2>/dev/null)"

# A malformed window size, or one below the picture's 320x200: one line,
# exit code 2, before the setup.
for size in 0x480 640x 640x480x2 abc 99999x480 10x10 319x240 640x199; do
  err=$("$bin" --window "$size" </dev/null 2>&1 >/dev/null); rc=$?
  check "--window $size: exit code" 2 "$rc"
  case "$err" in "quorvane98: --window: '$size' is not WIDTHxHEIGHT"*) ;; *) echo "FAIL --window $size: $err"; fail=1 ;; esac
done
# A screenshot folder that is not there, or cannot be written in: one line,
# exit code 2, before the setup (standard input stays open: it is not read).
mkdir -m 555 "$work/readonly"
: >"$work/afile"
for dir in "$work/nonexistent" "$work/readonly" "$work/afile"; do
  [ "$dir" = "$work/readonly" ] && [ "$(id -u)" = 0 ] && continue  # root writes anywhere
  err=$(timeout 10 "$bin" --screenshot-dir "$dir" 2>&1 >/dev/null < <(sleep 20)); rc=$?
  check "--screenshot-dir $dir: exit code" 2 "$rc"
  case "$err" in
    "quorvane98: --screenshot-dir: '$dir' "*) [ "$(echo "$err" | wc -l)" = 1 ] && echo "ok   --screenshot-dir refused: $err" ;;
    *) echo "FAIL --screenshot-dir $dir: $err"; fail=1 ;;
  esac
done
exit $fail
