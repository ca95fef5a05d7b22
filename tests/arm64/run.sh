#!/usr/bin/env bash
# The ARM64 build's tests under qemu-aarch64: tests/arm64/run.sh [BUILD
# [CTEST_ARGS...]] (default build-arm64): its ctest, that is the native
# suite but the window's and the page's tests, each program started through
# the emulator, and arm64.programs against the native build. Where
# qemu-aarch64 cannot run the build's programs, the tests are skipped with a
# loud message, except under CI (CI=true), where that fails.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=$(cd "${1:-build-arm64}" && pwd)
shift || true

if ! command -v qemu-aarch64 >/dev/null || ! qemu-aarch64 -L / "$build/s3mtool" --help >/dev/null 2>&1; then
  if [ "${CI:-}" = true ]; then
    echo "arm64 tests: qemu-aarch64 cannot run the ARM64 programs (CI=true: this fails)" >&2
    exit 1
  fi
  echo "########################################################################" >&2
  echo "## arm64 tests SKIPPED: qemu-aarch64 cannot run the ARM64 programs    ##" >&2
  echo "## (scripts/install-deps arm64 installs qemu-user and the libraries)  ##" >&2
  echo "########################################################################" >&2
  exit 0
fi
bash "$here/../run_ctest.sh" "$build" "$@"
