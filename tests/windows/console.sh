#!/usr/bin/env bash
# The setup in the console: quorvane98.exe under Wine on a terminal (tmux),
# where Wine gives it a console: the menus drawn as cells with their
# colours, the keys read from the console, the credits and "Pöh." written
# there, Ctrl+C ending it with 130 and the menus' screen gone.
#   console.sh QUORVANE98_EXE
set -u
exe=$(realpath "$1")
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
socket=quorvane-console-$$
trap 'tmux -L "$socket" kill-server 2>/dev/null; rm -rf "$work"' EXIT
failures=0
fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}

# start NAME: the program in a fresh 100x30 terminal; its exit code lands in
# $work/NAME.code.
# A terminal server that does not come up (seen now and then on a loaded
# machine: "server exited unexpectedly") is started again, at most twice.
start() {
  local attempt
  for attempt in 1 2 3; do
    tmux -L "$socket" kill-server 2>/dev/null
    rm -f "$work/$1.code" "$work/$1.err"
    tmux -L "$socket" new-session -d -x 100 -y 30 \
      "'$here/wine-run' '$exe' --headless --keys esc@5 2>'$work/$1.err'; echo \$? >'$work/$1.code'; sleep 60" &&
      tmux -L "$socket" has-session 2>/dev/null && return 0
    echo "note: $1: the terminal did not start (attempt $attempt)" >&2
    sleep 0.5
  done
}
screen() { tmux -L "$socket" capture-pane -p "$@"; }
# wait_for TEXT: until the screen shows TEXT (at most 30 s).
wait_for() {
  local i
  for i in $(seq 300); do
    screen | grep -qF -- "$1" && return 0
    sleep 0.1
  done
  fail "the screen never showed '$1': $(screen | grep -v '^$' | head -5)"
  return 1
}
# ended NAME CODE: the program ended with CODE (at most 30 s).
ended() {
  local i
  for i in $(seq 300); do
    [ -s "$work/$1.code" ] && break
    sleep 0.1
  done
  [ "$(cat "$work/$1.code" 2>/dev/null)" = "$2" ] ||
    fail "$1: exit $(cat "$work/$1.code" 2>/dev/null), not $2: $(cat "$work/$1.err")"
}

# The card menu, its frame and the highlighted first item; No Sound chosen
# with the arrows; the show then ends and the credits stay on the console.
start choose
if wait_for "Select Sound Card"; then
  screen | grep -qF "MIDAS Sound System v0.40a configuration" || fail "no title line"
  screen | grep -qF "┌" || fail "the menu's frame is not drawn with line characters"
  screen | grep -qF "Software mixing (system audio)" || fail "no card list"
  # The highlighted item: black on light grey, the rest on blue.
  screen -e | grep "Autodetect" | grep -q $'\e\[30m\e\[47m' || fail "the first item is not highlighted"
  tmux -L "$socket" send-keys Down Down Enter
  wait_for "featuring"
  ended choose 0
  screen | grep -qF "Select Sound Card" && fail "the menus stayed on the screen"
fi

# Esc leaves the setup: "Pöh." on the console, exit 0.
start cancel
if wait_for "Select Sound Card"; then
  tmux -L "$socket" send-keys Escape
  wait_for "Pöh."
  ended cancel 0
fi

# Ctrl+C in the menus: 130, the console's own screen back.
start interrupt
if wait_for "Select Sound Card"; then
  tmux -L "$socket" send-keys C-c
  ended interrupt 130
  screen | grep -qF "Select Sound Card" && fail "Ctrl+C left the menus on the screen"
fi

[ $failures -eq 0 ] || exit 1
echo "the setup in the console: as it should be"
