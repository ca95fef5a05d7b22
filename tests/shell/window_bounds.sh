#!/usr/bin/env bash
# The window is held to what the display can show: --window larger than the
# usable part of the display (the whole 1024x768 virtual screen, or the work
# area a desktop's panels leave, as _NET_WORKAREA says) opens as the picture
# it would show, as large as fits, inside that part, and says so in one line;
# a size that fits opens as asked, saying nothing. --fullscreen there, with
# no window manager to carry it out, covers the whole display (the picture
# whole, at 4:3), and Alt+Enter gives the window back its size.
# Usage: window_bounds.sh PROGRAM
set -uo pipefail
bin=$1
fail=0
check() {  # name expected actual
  if [ "$2" != "$3" ]; then echo "FAIL $1: expected $2, got $3"; fail=1; else echo "ok   $1"; fi
}
for tool in Xvfb xdotool xprop; do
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
# -noreset: the work area set on the root window stays when xprop leaves.
Xvfb -displayfd 3 -screen 0 1024x768x24 -noreset -nolisten tcp 3>"$work/display" 2>"$work/xvfb.err" &
xvfb=$!
for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.1; done
[ -s "$work/display" ] || { echo "FAIL: Xvfb did not start: $(cat "$work/xvfb.err")"; exit 1; }
export DISPLAY=:$(head -1 "$work/display")

while read -r area scaling asked want line; do
  # area: the work area as X Y WIDTH HEIGHT, or "-" for the whole screen.
  if [ "$area" = - ]; then
    xprop -root -remove _NET_WORKAREA 2>/dev/null
    area=0,0,1024,768
  else
    xprop -root -f _NET_WORKAREA 32cccc -set _NET_WORKAREA "$area"
  fi
  IFS=, read -r ax ay aw ah <<<"$area"
  # On a loaded machine the program now and then finds no display on the
  # virtual server and says so at once; such a start is tried again (at most
  # twice more, each said), as the case is about the window's size.
  for attempt in 1 2 3; do
    if [ "$asked" = fullscreen ]; then args=(--fullscreen); else args=(--window "$asked"); fi
    SDL_AUDIODRIVER=dummy LD_PRELOAD="${QUORVANE_PRELOAD:-}" "$bin" "${args[@]}" \
      --scaling "$scaling" </dev/null >"$work/out" 2>"$work/err" &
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
  geometry=$(xdotool getwindowgeometry --shell "$id" 2>/dev/null)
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
  X= Y= WIDTH= HEIGHT=
  eval "$(echo "$geometry" | grep -E '^(X|Y|WIDTH|HEIGHT)=[0-9-]+$')"
  name="--window $asked --scaling $scaling in $area"
  check "$name: opens at" "$want" "${WIDTH}x$HEIGHT"
  inside=no
  [ -n "$X" ] && [ "$X" -ge "$ax" ] && [ "$Y" -ge "$ay" ] && [ $((X + WIDTH)) -le $((ax + aw)) ] &&
    [ $((Y + HEIGHT)) -le $((ay + ah)) ] && inside=yes
  check "$name: inside the work area (at $X,$Y)" yes "$inside"
  check "$name: ended by SIGTERM" 143 "$rc"
  check "$name: standard error" "${line:+quorvane98: $line}" "$(cat "$work/err")"
done <<'CASES'
- aspect 16384x16384 1024x768 --window 16384x16384 is larger than the screen: 1024x768 instead
- aspect 4000x300 400x300 --window 4000x300 is larger than the screen: 400x300 instead
- aspect 320x5000 320x240 --window 320x5000 is larger than the screen: 320x240 instead
- square 3000x2000 1024x640 --window 3000x2000 is larger than the screen: 1024x640 instead
- aspect fullscreen 1024x768
- aspect 1024x768 1024x768
- integer 800x600 800x600
0,40,1024,700 aspect 3000x2000 933x700 --window 3000x2000 is larger than the screen: 933x700 instead
0,40,1024,700 aspect 1000x700 1000x700
100,0,900,768 smooth 1000x700 900x675 --window 1000x700 is larger than the screen: 900x675 instead
CASES
exit $fail
