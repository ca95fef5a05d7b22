#!/usr/bin/env bash
# The ARM64 package on an ARM64 system: its control file says arm64; dpkg
# installs it into a root of its own (dpkg --root, a temporary folder that
# is an arm64 system to dpkg); every package it depends on is there for arm64
# (on this machine, whose arm64 libraries stand in for the root's under
# qemu-aarch64); the installed programs run headless from the root, the
# intro with its credits, its sound and its recorder module, s3mtool with a
# render of the tune.
#   deb_root.sh DEB
# Needs qemu-aarch64 (scripts/install-deps arm64).
set -u
deb=$(realpath "$1")
tune=$(cd "$(dirname "$0")/../.." && pwd)/assets/tune.s3m
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}

[ "$(dpkg-deb -f "$deb" Architecture)" = arm64 ] || fail "the control file says $(dpkg-deb -f "$deb" Architecture)"

# An empty dpkg database for arm64; the dependencies are checked below, not
# by this dpkg (the root holds only the package).
root=$work/root
mkdir -p "$root/var/lib/dpkg/info" "$root/var/lib/dpkg/updates"
touch "$root/var/lib/dpkg/status"
dpkg --root="$root" --add-architecture arm64
dpkg --root="$root" --force-architecture --force-depends --force-not-root --log=/dev/null \
  --install "$deb" >"$work/install.log" 2>&1 || fail "dpkg --root --install: $(tail -5 "$work/install.log")"
status=$(dpkg-query --root="$root" -W -f='${db:Status-Status} ${Architecture}' quorvane98 2>&1)
[ "$status" = "installed arm64" ] || fail "installed as: $status"

# Every dependency of the package, as an arm64 package installed here
# (alternatives: one of them).
IFS=',' read -r -a depends <<<"$(dpkg-deb -f "$deb" Depends)"
[ ${#depends[@]} -gt 0 ] || fail "the package depends on nothing"
for dependency in "${depends[@]}"; do
  found=0
  IFS='|' read -r -a choices <<<"$dependency"
  for choice in "${choices[@]}"; do
    name=$(sed -E 's/^ *([^ (]+).*/\1/' <<<"$choice")
    case $(dpkg-query -W -f='${db:Status-Status} ${Architecture}' "$name:arm64" 2>/dev/null ||
           dpkg-query -W -f='${db:Status-Status} ${Architecture}' "$name" 2>/dev/null) in
      "installed arm64" | "installed all") found=1 ;;
    esac
  done
  [ $found = 1 ] || fail "dependency $dependency: no such arm64 package installed here"
done

# The programs from the root, under qemu with this machine's arm64 libraries.
run=(qemu-aarch64 -L /)
intro=$root/usr/games/quorvane98
file "$intro" | grep -q "ARM aarch64" || fail "$intro: $(file -b "$intro")"
out=$("${run[@]}" "$intro" --headless --keys space@20,esc@60 --wav "$work/run.wav" </dev/null 2>"$work/err")
code=$?
[ $code = 0 ] || fail "installed quorvane98 exits $code: $(cat "$work/err")"
want=$'code                       qim\ngraphics                borvel\nmusic     qim featuring nadrin'
[ "$out" = "$want" ] || fail "installed quorvane98 printed: $out"
[ "$(head -c 4 "$work/run.wav")" = RIFF ] || fail "installed quorvane98 wrote no WAV"
"${run[@]}" "$intro" --headless --keys esc@5 --record "$work/run.mkv" </dev/null >/dev/null 2>"$work/err" ||
  fail "installed quorvane98 cannot record (its module from the root): $(cat "$work/err")"
[ -s "$work/run.mkv" ] || fail "installed quorvane98 wrote no recording"
"${run[@]}" "$root/usr/bin/s3mtool" render "$tune" "$work/tune.wav" --seconds 2 >/dev/null 2>"$work/err" ||
  fail "installed s3mtool cannot render: $(cat "$work/err")"
[ "$(head -c 4 "$work/tune.wav" 2>/dev/null)" = RIFF ] || fail "installed s3mtool wrote no WAV"

[ $failures -eq 0 ] || exit 1
echo "deb_root: $(basename "$deb") installs into an arm64 root and runs there"
