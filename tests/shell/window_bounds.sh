#!/usr/bin/env bash
# The window is held to what the display can show: --window larger than the
# display (each side on its own) opens at most the display's size, under a
# virtual X server of 1024x768. --fullscreen there, with no window manager to
# carry it out, covers the whole display (the picture whole, at 4:3), and
# Alt+Enter gives the window back its size.
# Usage: window_bounds.sh PROGRAM
set -uo pipefail
bin=$1
fail=0
check() {  # name expected actual
  if [ "$2" != "$3" ]; then echo "FAIL $1: expected $2, got $3"; fail=1; else echo "ok   $1"; fi
}
for tool in Xvfb xdotool; do
  command -v "$tool" >/dev/null 2>&1 || { echo "FAIL: $tool missing (scripts/install-deps installs it)"; exit 1; }
done
work=$(mktemp -d /tmp/q98_bounds.XXXXXX)
xvfb=
program=
cleanup() {
  [ -n "$program" ] && kill -KILL "$program" 2>/dev/null
  [ -n "$xvfb" ] && kill "$xvfb" 2>/dev/null && wait "$xvfb" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 1' INT TERM HUP
# The server picks a free display and writes its number when ready.
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$work/display" 2>"$work/xvfb.err" &
xvfb=$!
for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.1; done
[ -s "$work/display" ] || { echo "FAIL: Xvfb did not start: $(cat "$work/xvfb.err")"; exit 1; }
export DISPLAY=:$(head -1 "$work/display")

while read -r asked want; do
  # On a loaded machine the program now and then finds no display on the
  # virtual server and says so at once; such a start is tried again (at most
  # twice more, each said), as the case is about the window's size.
  for attempt in 1 2 3; do
    if [ "$asked" = fullscreen ]; then args=(--fullscreen); else args=(--window "$asked"); fi
    SDL_AUDIODRIVER=dummy LD_PRELOAD="${QUORVANE_PRELOAD:-}" "$bin" "${args[@]}" </dev/null \
      >"$work/out" 2>"$work/err" &
    program=$!
    id=
    for _ in $(seq 100); do
      id=$(xdotool search --onlyvisible --pid "$program" --name "^quorvane98$" 2>/dev/null | head -1)
      [ -n "$id" ] && break
      kill -0 "$program" 2>/dev/null || break
      sleep 0.1
    done
    [ -n "$id" ] && break
    grep -q "no display" "$work/err" || break
    wait "$program"
    echo "note --window $asked: no display at start $attempt: $(cat "$work/err")"
  done
  sleep 0.3
  got=$(xdotool getwindowgeometry "$id" 2>/dev/null | sed -n 's/.*Geometry: //p')
  if [ "$asked" = fullscreen ]; then
    check "--fullscreen: at the display's corner" "0,0" \
      "$(xdotool getwindowgeometry "$id" 2>/dev/null | sed -n 's/.*Position: \([0-9,]*\).*/\1/p')"
    xwd -silent -id "$id" -out "$work/full.xwd" &&
      ffmpeg -nostdin -v error -y -i "$work/full.xwd" -vf "crop=1024:4:0:764" -f rawvideo -pix_fmt gray \
        "$work/bottom.gray" && ffmpeg -nostdin -v error -y -i "$work/full.xwd" -vf "crop=4:700:0:40" \
        -f rawvideo -pix_fmt gray "$work/left.gray"
    # The picture reaches the bottom and the left edge: not drawn for a
    # larger window than there is.
    for edge in bottom left; do
      lit=$(od -An -tu1 -v "$work/$edge.gray" 2>/dev/null | tr -s ' ' '\n' | awk '$1 > 8' | wc -l)
      [ "$lit" -gt 0 ] && echo "ok   --fullscreen: the picture reaches the $edge edge" ||
        { echo "FAIL --fullscreen: nothing drawn at the $edge edge"; fail=1; }
    done
    xdotool key --window "$id" alt+Return
    sleep 0.5
    check "--fullscreen, then Alt+Enter: the window's size" 640x480 \
      "$(xdotool getwindowgeometry "$id" 2>/dev/null | sed -n 's/.*Geometry: //p')"
  fi
  kill -TERM "$program"
  wait "$program"; rc=$?
  program=
  check "--window $asked: opens at" "$want" "$got"
  check "--window $asked: ended by SIGTERM" 143 "$rc"
  check "--window $asked: nothing on standard error" "" "$(cat "$work/err")"
done <<'CASES'
16384x16384 1024x768
4000x300 1024x300
320x5000 320x768
fullscreen 1024x768
1024x768 1024x768
800x600 800x600
CASES
exit $fail
