#!/usr/bin/env bash
# Runs ctest in a build folder, then lists below its summary the tests that
# were skipped, each with the reason it gave (a test's own skip line), so
# that nobody has to look for it in the log. Exits with ctest's code.
#   tests/run_ctest.sh BUILD_DIR [CTEST_ARGS...]
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=$1
shift
cd "$build" || exit 1
junit=Testing/Temporary/results.xml
rm -f "$junit"
ctest --output-on-failure --output-junit "$junit" "$@"
rc=$?
py=/usr/bin/python3
[ -x "$py" ] || py=python3
if [ -f "$junit" ]; then
  "$py" "$here/skipped.py" "$junit" || true
fi
exit $rc
