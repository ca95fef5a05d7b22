#!/usr/bin/env bash
# A program started with a console of its own (as a double click starts it:
# here `start`, which gives it a new console window, under Wine on a virtual
# X server) keeps that console open at the end: "Pöh." and "Press a key to
# close this window." stay until a key is pressed, then the program ends
# with its own exit code. Started from a console it shares (the other
# Windows tests), it never waits.
# Usage: own_console.sh PROGRAM.exe PREFIX
set -uo pipefail
exe=$(realpath "$1")
export WINEPREFIX=$2
export WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=" LC_ALL=C.UTF-8
fail=0
for tool in wine wineserver Xvfb xdotool xwininfo; do
  command -v "$tool" >/dev/null 2>&1 || { echo "FAIL: $tool missing (scripts/install-deps installs it)"; exit 1; }
done
work=$(mktemp -d /tmp/q98_ownconsole.XXXXXX)
xpid= program=
cleanup() {
  [ -n "$program" ] && kill "$program" 2>/dev/null
  wineserver -k >/dev/null 2>&1
  [ -n "$xpid" ] && kill "$xpid" 2>/dev/null && wait "$xpid" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT
mkfifo "$work/displayfd"
exec 3<>"$work/displayfd"
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp >"$work/xvfb.log" 2>&1 &
xpid=$!
read -r -t 20 display <&3 || { echo "FAIL: Xvfb did not start: $(tail -1 "$work/xvfb.log")"; exit 1; }
exec 3<&-
export DISPLAY=:$display

# The console window, once it is there (its title is the program's path).
console_window() {
  for _ in $(seq 300); do
    id=$(xwininfo -root -tree 2>/dev/null | grep -i 'quorvane98.exe".*conhost' | awk '{print $1}' | head -1)
    [ -n "$id" ] && { echo "$id"; return 0; }
    sleep 0.1
  done
  return 1
}
(wine start /wait /unix "$exe" --headless --keys esc@3 >"$work/out" 2>&1; echo $? >"$work/code") &
program=$!
id=$(console_window) || { echo "FAIL: no console window came up"; exit 1; }
sleep 3
xdotool key --window "$id" Escape 2>/dev/null  # the setup: leave it
sleep 4
if [ -s "$work/code" ]; then
  echo "FAIL: the program ended without waiting for a key (exit $(cat "$work/code"))"; fail=1
else
  echo "ok   the console stays at the end, waiting for a key"
fi
xdotool key --window "$id" space 2>/dev/null
for _ in $(seq 100); do [ -s "$work/code" ] && break; sleep 0.1; done
if [ "$(cat "$work/code" 2>/dev/null)" = 0 ]; then
  echo "ok   a key closes it: exit 0"
else
  echo "FAIL: after a key: exit $(cat "$work/code" 2>/dev/null || echo '(still running)')"; fail=1
fi
program=
exit $fail
