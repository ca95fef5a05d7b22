#!/bin/bash
# The desktop entry and the AppStream metainfo: they name the installed
# program, its icon and each other, and pass desktop-file-validate and
# appstreamcli validate. Without those two tools (`scripts/install-deps test`
# installs them) the validation is skipped (exit 77), and fails under CI; the
# naming checks still run first.
#   dist_validate.sh DIST_DIR
set -u
dist=$1
id=io.github.quorvane98.quorvane98
desktop=$dist/$id.desktop
metainfo=$dist/$id.metainfo.xml
fail() {
  echo "FAIL: $*" >&2
  exit 1
}

[[ -f $desktop && -f $metainfo ]] || fail "no $desktop or $metainfo"
for line in Type=Application Exec=quorvane98 Icon=$id Terminal=true; do
  grep -qx "$line" "$desktop" || fail "$desktop lacks the line $line"
done
grep -q "<id>$id</id>" "$metainfo" || fail "$metainfo: the id is not $id"
grep -q "<launchable type=\"desktop-id\">$id.desktop</launchable>" "$metainfo" ||
  fail "$metainfo does not launch $id.desktop"
grep -q '<screenshot type="default">' "$metainfo" || fail "$metainfo has no screenshot"

if ! command -v desktop-file-validate >/dev/null || ! command -v appstreamcli >/dev/null; then
  why="desktop-file-validate or appstreamcli missing (scripts/install-deps test)"
  [ "${CI:-}" = true ] && fail "under CI: $why"
  echo "skip: $why"
  exit 77
fi
# desktop-file-validate exits 0 on warnings: any output is a failure here.
out=$(desktop-file-validate "$desktop" 2>&1) || fail "desktop-file-validate: $out"
[[ -z $out ]] || fail "desktop-file-validate: $out"
out=$(appstreamcli validate --no-net --pedantic "$metainfo" 2>&1) || fail "appstreamcli: $out"
echo "ok: desktop entry and metainfo"
