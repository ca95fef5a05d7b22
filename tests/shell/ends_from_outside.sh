#!/usr/bin/env bash
# Ends from outside: signals in the setup and during the show end the program
# promptly with 128 + the signal number; the window, under a virtual X server,
# opens at 4:3 and goes away on SIGTERM.
set -uo pipefail
bin=$1
fail=0
skip=
. "$(dirname "$0")/../support/xvfb.sh"
trap stop_xvfb EXIT
check() {  # name expected actual
  if [ "$2" != "$3" ]; then echo "FAIL $1: expected $2, got $3"; fail=1; else echo "ok   $1"; fi
}

# A signal ends the setup promptly whatever its input: bytes that never make
# a key (NULs, letters, an escape sequence that never ends) as much as an
# input that stays open and empty. Each input is endless, so a run that
# ignored the signal would never end: after 5 s it is killed and the case
# fails.
endless_input() {  # name: writes that input to standard output until killed
  case $1 in
    zeros) exec cat /dev/zero ;;
    letters) exec tr '\0' 'x' </dev/zero ;;
    csi) printf '\033['; exec tr '\0' '1' </dev/zero ;;
    quiet) exec sleep 1000 ;;
  esac
}
signal_case() {  # input signal code [mode]
  local input=$1 sig=$2 want=$3 mode=${4:-headless} args=(--headless --keys esc@3)
  [ "$mode" = window ] && args=()
  local out=/tmp/q98_endless_$$.out fifo=/tmp/q98_endless_$$.fifo
  rm -f "$fifo"; mkfifo "$fifo"
  endless_input "$input" >"$fifo" 2>/dev/null &
  local writer=$!
  "$bin" "${args[@]}" <"$fifo" >"$out" 2>&1 &
  local pid=$!
  sleep 0.5
  kill -"$sig" "$pid" 2>/dev/null
  local waited=0
  while kill -0 "$pid" 2>/dev/null && [ $waited -lt 50 ]; do sleep 0.1; waited=$((waited + 1)); done
  if kill -0 "$pid" 2>/dev/null; then
    kill -KILL "$pid"
    wait "$pid" 2>/dev/null
    echo "FAIL $mode setup reading $input: SIG$sig did not end it within 5 s"; fail=1
  else
    wait "$pid"; local rc=$?
    check "$mode setup reading $input, SIG$sig" "$want" "$rc"
    check "$mode setup reading $input, SIG$sig: nothing printed" "" "$(cat "$out")"
  fi
  kill "$writer" 2>/dev/null; wait "$writer" 2>/dev/null
  rm -f "$out" "$fifo"
}
if [ "${2:-}" = --window-setup ]; then  # under the virtual X server below
  for input in zeros letters quiet; do signal_case "$input" TERM 143 window; done
  exit $fail
fi
for input in zeros letters csi quiet; do
  for sig in INT:130 TERM:143 HUP:129; do signal_case "$input" "${sig%:*}" "${sig#*:}"; done
done
if command -v xvfb-run >/dev/null 2>&1; then
  # The window's setup reads the same way (the window opens after it).
  SDL_AUDIODRIVER=dummy xvfb-run -a -s "-screen 0 640x480x24" bash "$0" "$bin" --window-setup ||
    fail=1
fi

# SIGTERM while the setup waits for a key on standard input.
fifo=/tmp/q98_fifo_$$
mkfifo "$fifo"
"$bin" --headless <"$fifo" >/tmp/q98_setup_$$.out 2>&1 &
pid=$!
exec 3>"$fifo"  # keeps standard input open and empty
sleep 0.5
kill -TERM "$pid"
wait "$pid"; rc=$?
exec 3>&-
rm -f "$fifo"
check "SIGTERM in the setup" 143 "$rc"
check "no lines after SIGTERM in the setup" "" "$(cat /tmp/q98_setup_$$.out)"

# SIGINT during the show (the window backend paces at 70 frames a second;
# without a display the program says so and exits 1).
if command -v Xvfb >/dev/null 2>&1 && start_xvfb 1024x768x24; then
  out=/tmp/q98_show_$$.out
  # QUORVANE_PRELOAD (set by scripts/ci-sanitize) keeps the GL driver loaded
  # for the whole run, so that LeakSanitizer can still tell what its memory is
  # when SDL has unloaded it.
  SDL_AUDIODRIVER=dummy bash -c '
    LD_PRELOAD="$3" "$1" </dev/null >"$2" 2>/dev/null &
    pid=$!
    sleep 2
    geometry=$(xwininfo -root -tree 2>/dev/null | grep -m1 "\"quorvane98\"" | grep -o "[0-9]*x[0-9]*+" | head -1)
    echo "geometry=$geometry" >"$2.geo"
    kill -TERM $pid
    wait $pid
    echo "rc=$?" >>"$2.geo"' _ "$bin" "$out" "${QUORVANE_PRELOAD:-}"
  check "SIGTERM during the show" "rc=143" "$(grep rc= "$out.geo")"
  if command -v xwininfo >/dev/null 2>&1; then
    check "window at 4:3" "geometry=640x480+" "$(grep geometry= "$out.geo")"
  fi
  check "no credits after SIGTERM" "" "$(grep -c qim "$out" | sed 's/^0$//')"
  rm -f "$out" "$out.geo"
  stop_xvfb
elif command -v Xvfb >/dev/null 2>&1; then
  echo "FAIL the virtual X server did not start"; fail=1
else
  skip="the window part: Xvfb missing (scripts/install-deps test)"
fi

# No display at all: one clear line, exit code 1.
msg=$(env -u DISPLAY -u WAYLAND_DISPLAY -u SDL_VIDEODRIVER SDL_AUDIODRIVER=dummy "$bin" </dev/null 2>&1); rc=$?
check "no display exits 1" 1 "$rc"
case "$msg" in *--headless*) echo "ok   no display names --headless";; *) echo "FAIL no display message: $msg"; fail=1;; esac
# ... said at once, before the sound setup asks anything: with an input that
# stays open and empty the setup would wait for a key forever.
fifo=/tmp/q98_fifo_nodisplay_$$
mkfifo "$fifo"
exec 3<>"$fifo"
out=$(env -u DISPLAY -u WAYLAND_DISPLAY -u SDL_VIDEODRIVER SDL_AUDIODRIVER=dummy \
      timeout 10 "$bin" <"$fifo" 2>&1 >/tmp/q98_nodisplay_out_$$); rc=$?
exec 3>&-
rm -f "$fifo"
check "no display: exit 1 before the setup waits for a key" 1 "$rc"
check "no display: that line alone, on standard error" \
  "quorvane98: no display to open a window on (run with --headless to play without one)" "$out"
check "no display: nothing on standard output" "" "$(cat /tmp/q98_nodisplay_out_$$)"
rm -f /tmp/q98_nodisplay_out_$$

rm -f /tmp/q98_setup_$$.out
if [ $fail = 0 ] && [ -n "$skip" ]; then
  # Under CI every part runs.
  [ "${CI:-}" = true ] && { echo "FAIL under CI: $skip"; exit 1; }
  echo "skip: $skip"
  exit 77
fi
exit $fail
