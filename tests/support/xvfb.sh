# A virtual X server for a shell test, sourced:
#   . tests/support/xvfb.sh
#   start_xvfb 1280x1024x24 || exit 1    # sets DISPLAY
#   trap stop_xvfb EXIT                  # (with the test's own clean-up)
#
# The server chooses a free display number itself and tells it on a file
# descriptor (-displayfd), so tests that start servers at the same time never
# race for one. It is stopped by stop_xvfb, and dies with the test whatever
# ends it (even SIGKILL): it gets SIGKILL when its parent, the test, goes.

xvfb_pid=
xvfb_dir=

start_xvfb() {  # SCREEN (WIDTHxHEIGHTxDEPTH)
  command -v Xvfb >/dev/null 2>&1 || { echo "Xvfb missing (scripts/install-deps test)"; return 1; }
  xvfb_dir=$(mktemp -d "${TMPDIR:-/tmp}/quorvane98-xvfb.XXXXXX")
  setpriv --pdeathsig KILL Xvfb -displayfd 3 -screen 0 "$1" -nolisten tcp -noreset \
    3>"$xvfb_dir/display" >"$xvfb_dir/log" 2>&1 &
  xvfb_pid=$!
  local number=
  for _ in $(seq 100); do
    # The number, once its line is whole.
    [ "$(wc -l <"$xvfb_dir/display")" -ge 1 ] && number=$(head -1 "$xvfb_dir/display") && break
    kill -0 "$xvfb_pid" 2>/dev/null || break
    sleep 0.1
  done
  if [ -z "$number" ]; then
    echo "Xvfb did not start:"
    cat "$xvfb_dir/log"
    stop_xvfb
    return 1
  fi
  export DISPLAY=:$number
}

stop_xvfb() {
  if [ -n "$xvfb_pid" ]; then
    kill "$xvfb_pid" 2>/dev/null
    wait "$xvfb_pid" 2>/dev/null
    xvfb_pid=
  fi
  [ -z "$xvfb_dir" ] || rm -rf "$xvfb_dir"
  xvfb_dir=
}
