#!/usr/bin/env bash
# A window or recorder module cut short (a copy that stopped half-way) beside
# a copy of the program: one line on standard error and exit 1 or 2, never a
# signal, whatever the length it was cut to.
set -u
program=$1
built=$(dirname "$program")
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
failed=0
for module in window recorder; do
  if [ ! -f "$built/quorvane98-$module.so" ]; then
    echo "no $module module in this build"
    exit 77
  fi
  for size in 1000 4096 20000 100000; do
    rm -rf "$dir/m"
    mkdir -m 755 "$dir/m"
    cp "$program" "$dir/m/quorvane98"
    head -c "$size" "$built/quorvane98-$module.so" >"$dir/m/quorvane98-$module.so"
    if [ "$module" = window ]; then
      args=(--window 640x400)
    else
      args=(--headless --keys esc@10 --record "$dir/run.mkv")
    fi
    timeout 30 env -u DISPLAY -u WAYLAND_DISPLAY "$dir/m/quorvane98" "${args[@]}" \
      </dev/null >"$dir/out" 2>"$dir/err"
    code=$?
    lines=$(wc -l <"$dir/err")
    if [ "$(stat -c %s "$built/quorvane98-$module.so")" -le "$size" ]; then
      continue  # the module is whole at this length
    fi
    if [ "$code" -ne 1 ] && [ "$code" -ne 2 ] || [ "$lines" -ne 1 ] ||
      ! grep -q "is cut short" "$dir/err"; then
      echo "FAIL: $module cut to $size bytes: exit $code, $lines lines: $(head -c 300 "$dir/err")"
      failed=1
    fi
  done
done
[ "$failed" -eq 0 ] && echo "every cut module refused with one line"
exit "$failed"
