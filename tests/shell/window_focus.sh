#!/usr/bin/env bash
# A key held while the window loses the keyboard is released then: under a
# virtual X server the show gets Space down (xdotool keydown), then a second
# X client takes the keyboard, and only then does Space come up (into the
# other window). The session the run writes (--save-session: every byte the
# keyboard sent, with its frame) has Space's break code between the
# screenshot taken with Space down and the one taken once the focus had
# gone, and nothing of Space after it.
# Usage: window_focus.sh PROGRAM
set -uo pipefail
bin=$1
here=$(cd "$(dirname "$0")" && pwd)
fail=0
check() {  # name expected actual
  if [ "$2" != "$3" ]; then echo "FAIL $1: expected $2, got $3"; fail=1; else echo "ok   $1"; fi
}
py=/usr/bin/python3
[ -x "$py" ] || py=python3
for tool in Xvfb xdotool xmessage setpriv "$py"; do
  command -v "$tool" >/dev/null 2>&1 || { echo "FAIL: $tool missing (scripts/install-deps test installs it)"; exit 1; }
done

. "$here/../support/xvfb.sh"
work=$(mktemp -d /tmp/q98_focus.XXXXXX)
program=""
other=""
cleanup() {
  [ -n "$program" ] && kill -KILL "$program" 2>/dev/null && wait "$program" 2>/dev/null
  [ -n "$other" ] && kill -KILL "$other" 2>/dev/null && wait "$other" 2>/dev/null
  stop_xvfb
  [ -n "${QUORVANE_KEEP_WORK:-}" ] || rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 1' INT TERM HUP

start_xvfb 1024x768x24 || { echo "FAIL: no virtual X server"; exit 1; }
export SDL_AUDIODRIVER=dummy

until_true() {  # command...: waits up to 30 s for it to succeed
  for _ in $(seq 600); do
    "$@" && return 0
    sleep 0.05
  done
  return 1
}
window_of() {  # xdotool search options...: the first visible window they find
  local id
  for _ in $(seq 600); do
    id=$(xdotool search --onlyvisible "$@" 2>/dev/null | head -1)
    [ -n "$id" ] && { echo "$id"; return; }
    sleep 0.05
  done
}
has_shots() {  # number
  [ "$(find "$work/shots" -name '*.png' | wc -l)" -ge "$1" ]
}
taken=0
# F12 (XTEST: into the window that has the keyboard; with --window ID sent to
# that window whoever has the keyboard), then waits for the screenshot, so
# that the program has taken every event before it; sets `frame` to the
# number of the frame it shows.
screenshot() {  # [xdotool key options]
  taken=$((taken + 1))
  xdotool key "$@" F12
  until_true has_shots $taken || { echo "FAIL: screenshot $taken not taken"; exit 1; }
  frame=$("$py" - "$here" "$work/shots" <<'PY'
import os, sys
sys.path.insert(0, sys.argv[1])
import indexed_png
last = sorted(n for n in os.listdir(sys.argv[2]) if n.endswith(".png"))[-1]
print(indexed_png.read(os.path.join(sys.argv[2], last))[4]["Frame"])
PY
  )
}
shown_by() {  # number: screenshots until the show has shown that frame
  for _ in $(seq 40); do
    screenshot
    [ "$frame" -ge "$1" ] && return
  done
  echo "FAIL: the show does not reach frame $1"
  exit 1
}

# The other client: a small window away from the program's.
xmessage -geometry 120x40+860+700 -timeout 120 elsewhere >/dev/null 2>&1 &
other=$!
mkdir -p "$work/shots"
LD_PRELOAD="${QUORVANE_PRELOAD:-}" "$bin" --window 640x480 --screenshot-dir "$work/shots" \
  --save-session "$work/focus.session" </dev/null >/dev/null 2>"$work/err" &
program=$!
id=$(window_of --pid $program --name "^quorvane98$")
[ -n "$id" ] || { echo "FAIL: no window"; exit 1; }
elsewhere=$(window_of --classname "^xmessage$")
[ -n "$elsewhere" ] || { echo "FAIL: no second window"; exit 1; }

xdotool windowfocus --sync "$id"
screenshot
# Space down and seen, held for a few frames; the other window takes the
# keyboard, and a screenshot sent to the program's window comes after the
# focus loss; only then does Space come up.
xdotool keydown space
screenshot
down_frame=$frame
shown_by $((down_frame + 3))
xdotool windowfocus --sync "$elsewhere"
screenshot --window "$id"
lost_frame=$frame
xdotool keyup space
# The program's window takes the keyboard again; Esc, held for a few frames,
# ends the show.
xdotool windowfocus --sync "$id"
xdotool keydown Escape
screenshot
shown_by $((frame + 3))
xdotool keyup Escape
rc=running
for _ in $(seq 600); do
  kill -0 $program 2>/dev/null || { wait $program; rc=$?; break; }
  sleep 0.05
done
[ $rc = running ] || program=""
check "the run ends with 0" 0 "$rc"
# Each F12 says where its screenshot went, in the shots folder; nothing else.
check "nothing else on standard error" "" \
  "$(grep -Ev "^screenshot: $work/shots/quorvane98-[0-9-]+\.png \(frame [0-9]+\)\$" "$work/err")"

# The session's key bytes: Space's make code (57, perhaps auto-repeated),
# then its break code (185) once, at a frame after the frame shown with Space
# held and no later than the one shown after the focus loss (a screenshot of
# frame F is taken while F + 1 frames have been shown), nothing of Space
# after it; then Esc down and up.
"$py" - "$work/focus.session" "$down_frame" "$lost_frame" <<'PY' || fail=1
import sys
keys = [(int(p[1]), int(p[2])) for p in (l.split() for l in open(sys.argv[1])) if p[:1] == ["key"]]
down, lost = int(sys.argv[2]), int(sys.argv[3])
print(f"     key bytes: {keys}; Space down by frame {down}, held past {down + 3}, focus gone by {lost}")
space = [(f, v) for f, v in keys if v in (57, 185)]
breaks = [i for i, (f, v) in enumerate(space) if v == 185]
bad = 0
def check(name, ok):
    global bad
    print(("ok   " if ok else "FAIL ") + name)
    bad |= not ok
check("Space went down by the frame shown with it held", bool(space) and space[0] == (space[0][0], 57)
      and space[0][0] <= down + 1)
check("Space was released once", len(breaks) == 1)
if len(breaks) == 1:
    f = space[breaks[0]][0]
    check(f"its release (at frame {f}) came while it was held, after the focus loss",
          down + 3 < f <= lost + 1)
    check("nothing of Space after its release", breaks[0] == len(space) - 1)
check("then Esc down and up", [v for f, v in keys if v not in (57, 185)] == [1, 129])
sys.exit(bad)
PY
exit $fail
