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
py=/usr/bin/python3
[ -x "$py" ] || py=python3
# ctest pads each result line with dots to its longest test name, so that
# long names push every line past 150 columns: its own lines are fitted to
# 100 (fewer dots, then a long name cut short with "..."); the tests' output
# shown on a failure stays as it is.
fit() {
  awk -v width=100 '
    function cut(text, room) { return length(text) <= room ? text : substr(text, 1, room - 3) "..." }
    /^ *([0-9]+\/[0-9]+ )?Test +#[0-9]+: / && length($0) > width && match($0, / \.+/) {
      head = substr($0, 1, RSTART); tail = substr($0, RSTART + RLENGTH)
      dots = width - length(head) - length(tail)
      if (dots < 3) { head = cut(substr(head, 1, length(head) - 1), width - length(tail) - 4) " "; dots = 3 }
      line = head; for (i = 0; i < dots; i++) line = line "."
      print line tail; fflush(); next
    }
    /^ *Start +[0-9]+: / { print cut($0, width); fflush(); next }
    { print; fflush() }'
}
ctest --output-on-failure --output-junit "$junit" "$@" | fit
rc=${PIPESTATUS[0]}
if [ -f "$junit" ]; then
  "$py" "$here/skipped.py" "$junit" || true
fi
exit $rc
