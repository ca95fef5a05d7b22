#!/usr/bin/env bash
# On a terminal: the screen is cleared and homed before the credits, which
# come in dark grey (colour 8), then light grey (7) is set and the terminal's
# own colours are restored at exit. Without a terminal: plain text only.
set -uo pipefail
bin=$1
if ! command -v script >/dev/null; then
  # Under CI every test runs.
  [ "${CI:-}" = true ] && { echo "FAIL under CI: script(1) missing"; exit 1; }
  echo "skip: script(1) missing"
  exit 77
fi
expected=$'\e[2J\e[H\e[90mcode                       qim\r\ngraphics                borvel\r\nmusic     qim featuring nadrin\r\n\e[37m\e[0m'
actual=$(script -qec "$bin --headless --keys esc@2 </dev/null 2>/dev/null" /dev/null; printf x)
actual=${actual%x}
if [ "$actual" != "$expected" ]; then
  echo "FAIL terminal output:"; printf '%s' "$actual" | od -c | head -20; exit 1
fi
echo "ok   credits in colour 8 on a cleared terminal, colours restored"
plain=$("$bin" --headless --keys esc@2 </dev/null 2>/dev/null | od -c | grep -c 033)
[ "$plain" = 0 ] || { echo "FAIL escape sequences written to a pipe"; exit 1; }
echo "ok   no escape sequences without a terminal"
