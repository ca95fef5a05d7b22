#!/usr/bin/env bash
# The Windows window under Wine on a virtual X server, with a PulseAudio
# server of the test's own whose null sink takes Wine's sound: each --scaling
# mode puts the picture where it should be in a 1000x800 window with black
# borders; Space turns the page; F12 writes the frame on screen as the
# indexed PNG --frames-dir writes; resizing keeps the mode; Esc plays the
# transition and ends with the credits on standard output and exit code 0;
# the sound reaching the sink is the music.
# Usage: window.sh PROGRAM.exe PREFIX (PREFIX: the Wine prefix of this test,
# made on first use and kept; its wineserver is ended on every exit).
set -uo pipefail
exe=$1
export WINEPREFIX=$2
export WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
fail=0
check() {  # name expected actual
  if [ "$2" != "$3" ]; then echo "FAIL $1: expected $2, got $3"; fail=1; else echo "ok   $1"; fi
}
py=/usr/bin/python3
[ -x "$py" ] || py=python3
for tool in wine wineserver Xvfb xdotool xwd ffmpeg pulseaudio parec "$py"; do
  command -v "$tool" >/dev/null 2>&1 || { echo "FAIL: $tool missing (scripts/install-deps installs it)"; exit 1; }
done
work=$(mktemp -d /tmp/q98_winwindow.XXXXXX)
xpid= ppid= rpid=
cleanup() {
  wineserver -k >/dev/null 2>&1
  for pid in $rpid $ppid $xpid; do kill "$pid" 2>/dev/null && wait "$pid" 2>/dev/null; done
  rm -rf "$work"
}
trap cleanup EXIT
mkdir -p "$work/shots" "$work/frames" "$work/pulse"

# The X server: its display number comes back on a pipe once it is ready.
mkfifo "$work/displayfd"
exec 3<>"$work/displayfd"
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp >"$work/xvfb.log" 2>&1 &
xpid=$!
read -r -t 20 display <&3 || { echo "FAIL: Xvfb did not start: $(tail -1 "$work/xvfb.log")"; exit 1; }
exec 3<&-
export DISPLAY=:$display

# The sound server: one null sink, its socket in the test's folder.
export XDG_RUNTIME_DIR=$work/pulse PULSE_RUNTIME_PATH=$work/pulse/run
HOME=$work/pulse pulseaudio --daemonize=no -n --exit-idle-time=-1 --disable-shm=true \
  --log-target=stderr --load="module-native-protocol-unix auth-anonymous=1 socket=$work/pulse/native" \
  --load="module-null-sink sink_name=q98" 2>"$work/pulse.log" &
ppid=$!
for _ in $(seq 100); do [ -S "$work/pulse/native" ] && break; sleep 0.05; done
[ -S "$work/pulse/native" ] || { echo "FAIL: PulseAudio did not start: $(tail -1 "$work/pulse.log")"; exit 1; }
export PULSE_SERVER=unix:$work/pulse/native

# The prefix, made once (about 15 s).
if [ ! -f "$WINEPREFIX/system.reg" ]; then
  timeout 120 wineboot -i >/dev/null 2>&1
  wineserver -w
fi
shots=$(winepath -w "$work/shots" 2>/dev/null)

window_of() {  # pid: the program's window, once it is shown
  for _ in $(seq 150); do
    id=$(xdotool search --onlyvisible --name "^quorvane98$" 2>/dev/null | head -1)
    [ -n "$id" ] && { echo "$id"; return; }
    kill -0 "$1" 2>/dev/null || return
    sleep 0.1
  done
}
press() {  # window key: held for more than two frames
  xdotool keydown --window "$1" "$2"; sleep 0.06; xdotool keyup --window "$1" "$2"
}
ends() {  # pid name: waits up to 20 s for the end, the exit code in $work/name.rc
  for _ in $(seq 200); do kill -0 "$1" 2>/dev/null || break; sleep 0.1; done
  kill "$1" 2>/dev/null
  wait "$1"
  echo $? >"$work/$2.rc"
}

for mode in aspect integer smooth square; do
  [ $mode = integer ] && { parec -d q98.monitor --format=s16le --rate=44100 --channels=2 --raw >"$work/sink.raw" & rpid=$!; }
  wine "$exe" --window 1000x800 --scaling $mode --screenshot-dir "$shots" </dev/null \
    >"$work/$mode.out" 2>"$work/$mode.err" &
  pid=$!
  id=$(window_of $pid)
  [ -n "$id" ] || { echo "FAIL $mode: no window"; fail=1; ends $pid $mode; continue; }
  sleep 2
  xwd -silent -id "$id" -out "$work/$mode.xwd"
  if [ $mode = integer ]; then
    xdotool getwindowname "$id" >"$work/title"
    # F12 on the first page, and again once Space has turned it.
    press "$id" F12
    sleep 0.5
    press "$id" space
    sleep 1.5
    press "$id" F12
    sleep 0.3
    # Resizing keeps the mode: 700x700 takes k = 2.
    xdotool windowsize "$id" 700 700
    sleep 0.7
    xwd -silent -id "$id" -out "$work/resized.xwd"
  fi
  press "$id" Escape
  ends $pid $mode
  [ $mode = integer ] && { kill $rpid; wait $rpid; rpid=; }
done

for mode in aspect integer smooth square resized; do
  ffmpeg -v error -y -i "$work/$mode.xwd" -f rawvideo -pix_fmt rgb24 "$work/$mode.rgb" ||
    { echo "FAIL $mode: window picture not taken"; fail=1; }
done
for mode in aspect integer smooth square; do
  check "$mode: exit code" 0 "$(cat "$work/$mode.rc" 2>/dev/null)"
  check "$mode: no message of the program" "" "$(grep '^quorvane98:' "$work/$mode.err")"
  # The credits, after the transition Esc started.
  check "$mode: the credits" "music     qim featuring nadrin" "$(tail -1 "$work/$mode.out" | tr -d '\r')"
done
check "window title" "quorvane98" "$(cat "$work/title" 2>/dev/null)"

# Where the picture is: everything outside the expected rectangle is black,
# the picture reaches its left, right and bottom edges, and only smooth
# filtering makes colours between palette entries.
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
def load(name, size=(800, 1000)):
    return np.fromfile(f"{work}/{name}.rgb", dtype=np.uint8).reshape(*size, 3)
for mode, (x, y, w, h) in expected.items():
    try:
        img = load(mode, (700, 700) if mode == "resized" else (800, 1000))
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

# F12: PNGs named quorvane98-YYYYMMDD-HHMMSS-NNN.png, 320x200 8-bit indexed.
# The first is the same picture as one of the frames --frames-dir writes
# without a key; the second, after Space, is none of them: the page turned.
names=$(ls "$work/shots")
check "two screenshots" 2 "$(echo "$names" | grep -c .)"
for name in $names; do
  if echo "$name" | grep -Eq '^quorvane98-[0-9]{8}-[0-9]{6}-[0-9]{3}\.png$'; then
    echo "ok   screenshot name $name"
  else
    echo "FAIL screenshot name: $name"; fail=1
  fi
  check "screenshot is 320x200, 8-bit, indexed" "00000140000000c80803" \
    "$(od -An -tx1 -j16 -N10 "$work/shots/$name" 2>/dev/null | tr -d ' \n')"
  # F12's line names it with its frame, which its Frame text carries, beside
  # the pixels' aspect (pHYs 6 across, 5 down: a 4:3 picture), as the SDL
  # window's screenshots do.
  frame=$(cat "$work"/*.err | tr -d '\r' | grep -F "$name (frame" | grep -o '(frame [0-9]*' | tr -dc 0-9)
  check "$name: F12's line, pHYs and Frame" "(6, 5, 0) $frame" "$("$py" -c '
import struct, sys
data = open(sys.argv[1], "rb").read()
at, text = data.find(b"pHYs"), data.find(b"tEXtFrame\0")
end = data.find(b"\0", text) + 1
n, = struct.unpack(">I", data[text - 4:text])
print(struct.unpack(">IIB", data[at + 4:at + 13]) if at > 0 else None,
      data[end:text + 4 + n].decode() if text > 0 else None)
' "$work/shots/$name")"
done
wine "$exe" --headless --keys esc@1000 --frames-dir "$(winepath -w "$work/frames")" </dev/null >/dev/null 2>&1
ffmpeg -v error -y -framerate 70 -i "$work/frames/%06d.png" -f rawvideo -pix_fmt rgb24 "$work/frames.rgb"
n=0
for name in $names; do
  n=$((n + 1))
  ffmpeg -v error -y -i "$work/shots/$name" -f rawvideo -pix_fmt rgb24 "$work/shot$n.rgb"
done
"$py" - "$work" <<'EOF' || fail=1
import sys, numpy as np
work = sys.argv[1]
frames = np.fromfile(f"{work}/frames.rgb", dtype=np.uint8).reshape(-1, 192000)
bad = 0
for n, turned in ((1, False), (2, True)):
    try:
        shot = np.fromfile(f"{work}/shot{n}.rgb", dtype=np.uint8)
    except Exception as e:
        print(f"FAIL screenshot {n}: {e}"); bad = 1; continue
    same = [i for i in range(len(frames)) if shot.size == 192000 and (frames[i] == shot).all()]
    ok = shot.size == 192000 and bool(same) != turned
    what = "after Space, no frame of the first page" if turned else "a headless frame"
    print(("ok  " if ok else "FAIL") + f" screenshot {n} is {what} (same as frames {same[:3]})")
    bad |= not ok
sys.exit(bad)
EOF

# The sound at the sink during the integer run: the music, not silence.
"$py" - "$work" <<'EOF' || fail=1
import sys, numpy as np
work = sys.argv[1]
sound = np.fromfile(f"{work}/sink.raw", dtype=np.int16).astype(np.float64).reshape(-1, 2)
seconds = len(sound) / 44100
rms = float(np.sqrt((sound ** 2).mean())) if len(sound) else 0.0
# Loud for most of the run: the share of 0.1 s blocks with sound in them.
blocks = sound[: len(sound) // 4410 * 4410].reshape(-1, 4410 * 2)
loud = float((np.sqrt((blocks ** 2).mean(axis=1)) > 100).mean()) if len(blocks) else 0.0
ok = seconds > 3 and rms > 300 and loud > 0.5
print(("ok  " if ok else "FAIL") + f" sound at the sink: {seconds:.1f} s, RMS {rms:.0f}, "
      f"{loud:.2f} of it loud")
sys.exit(0 if ok else 1)
EOF
exit $fail
