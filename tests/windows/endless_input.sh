#!/usr/bin/env bash
# quorvane98.exe under Wine with endless input that makes no key (a device
# of zeros) in the setup: an interrupt (Wine's Ctrl+C) ends it with 130 at
# once, as on Linux, and the bytes are read no faster than they are used.
set -u
program=$1
here=$(cd "$(dirname "$0")" && pwd)
dir=$(mktemp -d)
trap 'kill -KILL "${child:-}" "$pid" 2>/dev/null; rm -rf "$dir"' EXIT
# A copy by a name of its own, so that the process found below is this one.
build=$(cd "$(dirname "$program")" && pwd)
cp "$program" "$dir/quorvane98.exe"
WINEPREFIX=${WINEPREFIX:-$build/wine} "$here/wine-run" "$dir/quorvane98.exe" --headless \
  </dev/zero >"$dir/out" 2>"$dir/err" &
pid=$!
# The program itself, once Wine has started it.
for _ in $(seq 1 100); do
  child=$(pgrep -f -x -- "$dir/quorvane98.exe --headless") && break
  sleep 0.2
done
if [ -z "${child:-}" ]; then
  echo "FAIL: the program did not start"
  exit 1
fi
sleep 3
rss=$(ps -o rss= -p "$child" | tr -d ' ')
kill -INT "$child"
for _ in $(seq 1 50); do
  kill -0 "$pid" 2>/dev/null || break
  sleep 0.1
done
if kill -0 "$pid" 2>/dev/null; then
  echo "FAIL: still running 5 s after the interrupt (${rss} KiB)"
  exit 1
fi
wait "$pid"
code=$?
if [ "$code" -ne 130 ]; then
  echo "FAIL: exit $code after the interrupt: $(head -c 300 "$dir/err")"
  exit 1
fi
if [ "${rss:-0}" -gt 150000 ]; then
  echo "FAIL: ${rss} KiB after 3 s of endless input"
  exit 1
fi
echo "an interrupt ends the setup on endless input ($rss KiB held)"
