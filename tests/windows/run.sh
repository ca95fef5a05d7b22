#!/usr/bin/env bash
# The Windows build's tests under Wine: tests/windows/run.sh [BUILD]
# (default build-windows). Wine's prefix is BUILD/wine, made on the first
# run (about 10 s) and kept; its wineserver is ended whenever this ends, so
# no Wine process is left running. Where Wine cannot start, the tests are
# skipped with a loud message, except under CI (CI=true), where that fails.
set -euo pipefail
build=$(cd "${1:-build-windows}" && pwd)
export WINEPREFIX=$build/wine WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
# Wine turns file names and arguments into UTF-16 through the locale's
# character set: without a UTF-8 locale (a bare system has none set) names
# beyond ASCII would not arrive as the tests give them.
export LC_ALL=C.UTF-8
unset DISPLAY WAYLAND_DISPLAY  # the programs need no display; nor does Wine for them
trap 'wineserver -k >/dev/null 2>&1 || true' EXIT

if ! command -v wine >/dev/null || ! timeout 120 wine cmd.exe /c exit 0 >/dev/null 2>&1; then
  if [ "${CI:-}" = true ]; then
    echo "windows tests: Wine cannot start (CI=true: this fails)" >&2
    exit 1
  fi
  echo "########################################################################" >&2
  echo "## windows tests SKIPPED: Wine cannot start on this machine           ##" >&2
  echo "########################################################################" >&2
  exit 0
fi
cd "$build"
ctest --output-on-failure -j 4
