#!/usr/bin/env bash
# A session watched in the window, replayed headless: under a virtual X server
# the show gets Space and Esc from xdotool, with F12 screenshots along the
# way, and writes its session (--save-session); --session replays it and
# every screenshot equals the replay's frame of the number its PNG text names
# (pixel indexes and palette). Replaying with --save-session again writes the
# same session; the replay of a window closed halfway ends at its last frame.
# Usage: session_replay.sh PROGRAM
set -uo pipefail
bin=$1
here=$(cd "$(dirname "$0")" && pwd)
fail=0
check() {  # name expected actual
  if [ "$2" != "$3" ]; then echo "FAIL $1: expected $2, got $3"; fail=1; else echo "ok   $1"; fi
}
py=/usr/bin/python3
[ -x "$py" ] || py=python3
for tool in Xvfb xdotool setpriv "$py"; do
  command -v "$tool" >/dev/null 2>&1 || { echo "FAIL: $tool missing (scripts/install-deps installs it)"; exit 1; }
done

. "$here/../support/xvfb.sh"
work=$(mktemp -d /tmp/q98_session.XXXXXX)
program=""
cleanup() {
  [ -n "$program" ] && kill -KILL "$program" 2>/dev/null
  stop_xvfb
  [ -n "${QUORVANE_KEEP_WORK:-}" ] || rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 1' INT TERM HUP

# A display of our own (the server picks a free number, -displayfd).
start_xvfb 1024x768x24 || { echo "FAIL: no virtual X server"; exit 1; }
export SDL_AUDIODRIVER=dummy

window_of() {  # pid: the window id, once it is there
  for _ in $(seq 100); do
    id=$(xdotool search --onlyvisible --pid "$1" --name "^quorvane98$" 2>/dev/null | head -1)
    [ -n "$id" ] && { echo "$id"; return; }
    sleep 0.05
  done
}
press() {  # key: held for about four frames, as a person would
  xdotool keydown "$1"; sleep 0.06; xdotool keyup "$1"
}
wait_for() {  # pid seconds: sets rc to its exit code, or "running" after the time
  rc=running
  for _ in $(seq $(($2 * 20))); do
    kill -0 "$1" 2>/dev/null || { wait "$1"; rc=$?; return; }
    sleep 0.05
  done
}

# The watched run: screenshots on the first page, while its eight seconds
# (by the clock) take it away, while Space takes the next away, on the page
# after, and in the exit transition.
mkdir -p "$work/shots" "$work/frames" "$work/again"
# QUORVANE_PRELOAD (set by scripts/ci-sanitize): see window_settings.sh.
LD_PRELOAD="${QUORVANE_PRELOAD:-}" "$bin" --screenshot-dir "$work/shots" \
  --save-session "$work/watched.session" </dev/null >"$work/watched.out" 2>"$work/watched.err" &
program=$!
id=$(window_of $program)
if [ -z "$id" ]; then
  echo "FAIL: no window"; exit 1
fi
xdotool windowfocus --sync "$id" 2>/dev/null
sleep 0.7
press F12
sleep 7.6
press F12
sleep 0.2
press F12
sleep 1.2
press space
sleep 0.1
press F12
sleep 0.8
press space
sleep 0.05
press F12
press Escape
sleep 0.3
press F12
wait_for $program 20
program=""
check "watched run ends with 0" 0 "$rc"
check "watched run: nothing on standard error but F12's lines" "" \
  "$(grep -Ev '^screenshot: .*\.png \(frame [0-9]+\)$' "$work/watched.err")"
check "watched run: credits" 1 "$(grep -c "qim featuring" "$work/watched.out")"
check "screenshots taken" 6 "$(ls "$work/shots" | grep -c png)"
check "session names Space" yes "$(grep -q '^key [0-9]* 57$' "$work/watched.session" && echo yes)"

# The replay, its frames, and the session it writes in turn.
"$bin" --headless --session "$work/watched.session" --frames-dir "$work/frames" \
  --save-session "$work/replayed.session" </dev/null >"$work/replay.out" 2>"$work/replay.err"
check "replay ends with 0" 0 "$?"
check "replay: nothing on standard error" "" "$(cat "$work/replay.err")"
check "replay: credits" 1 "$(grep -c "qim featuring" "$work/replay.out")"
check "replay writes the same session" same \
  "$(cmp -s "$work/watched.session" "$work/replayed.session" && echo same)"
check "replay shows the session's frames" "$(grep -E '^(end|cut) ' "$work/watched.session" | cut -d' ' -f2)" \
  "$(ls "$work/frames" | grep -c png)"

"$py" - "$here" "$work" <<'EOF' || fail=1
import os, sys
sys.path.insert(0, sys.argv[1])
import indexed_png
work = sys.argv[2]
bad = 0
numbers = []
for name in sorted(os.listdir(f"{work}/shots")):
    _, _, shot, shot_palette, text = indexed_png.read(f"{work}/shots/{name}")
    if "Frame" not in text:
        print(f"FAIL {name}: no Frame text"); bad = 1; continue
    number = int(text["Frame"])
    numbers.append(number)
    path = f"{work}/frames/{number:06d}.png"
    if not os.path.exists(path):
        print(f"FAIL {name}: the replay has no frame {number}"); bad = 1; continue
    _, _, frame, frame_palette, _ = indexed_png.read(path)
    ok = shot == frame and shot_palette == frame_palette
    print(("ok  " if ok else "FAIL") + f" screenshot of frame {number} equals the replay's")
    bad |= not ok
# The screenshots were taken at different moments: different frames, and the
# two around a Space differ in picture.
if len(set(numbers)) != len(numbers) or numbers != sorted(numbers):
    print(f"FAIL screenshot frames not increasing: {numbers}"); bad = 1
sys.exit(bad)
EOF

# A window closed halfway: the session is cut there, and its replay ends with
# 0 at that frame, without the exit transition or the credits.
LD_PRELOAD="${QUORVANE_PRELOAD:-}" "$bin" --save-session "$work/closed.session" </dev/null \
  >/dev/null 2>"$work/closed.err" &
program=$!
id=$(window_of $program)
sleep 0.5
press space
sleep 0.3
kill -TERM $program
wait_for $program 20
program=""
check "closed run ends with 143" 143 "$rc"
cut=$(grep '^cut ' "$work/closed.session" | cut -d' ' -f2)
check "closed run's session is cut" yes "$([ -n "$cut" ] && [ "$cut" -gt 0 ] && echo yes)"
"$bin" --headless --session "$work/closed.session" --frames-dir "$work/again" </dev/null \
  >"$work/again.out" 2>&1
check "replay of the cut session ends with 0" 0 "$?"
check "replay of the cut session shows its frames" "$cut" "$(ls "$work/again" | grep -c png)"
check "replay of the cut session: no credits" 0 "$(grep -c qim "$work/again.out")"
exit $fail
