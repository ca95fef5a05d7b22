#!/usr/bin/env bash
# Every command of the README's command blocks (```sh) works as written, as
# a newcomer would type it in the checkout: the program's and s3mtool's runs
# are run in a scratch copy of the layout (build/ and assets/ linked in), in
# the order the README gives them; a run that would open a window is run
# without a display, where it must get past its options and say only that
# there is no display (exit 1); make targets must exist (make -n) and
# everything else must at least parse. Also: the README's first 60 lines
# hold `make run`, the controls table and the list of recipes, and every
# link to a file of the checkout leads to one.
#   readme_commands.sh SOURCE_DIR BUILD_DIR
set -uo pipefail
source_dir=$(cd "$1" && pwd)
build_dir=$(cd "$2" && pwd)
readme=$source_dir/README.md
work=$(mktemp -d /tmp/q98_readme.XXXXXX)
trap 'rm -rf "$work"' EXIT
fail=0
ok() { echo "ok   $*"; }
bad() { echo "FAIL $*"; fail=1; }

head -60 "$readme" >"$work/first"
grep -q '^make run$' "$work/first" && ok "make run in the first 60 lines" || bad "no make run in the first 60 lines"
grep -q '^| Where | Key | What it does |' "$work/first" && grep -q 'F12' "$work/first" &&
  ok "the controls table in the first 60 lines" || bad "no controls table (with F12) in the first 60 lines"
grep -q '^## Recipes' "$work/first" && [ "$(grep -c '^- \[' "$work/first")" -ge 5 ] &&
  ok "the recipes' list in the first 60 lines" || bad "no list of recipes in the first 60 lines"

# Links to files of the checkout lead to files.
while read -r target; do
  path=${target%%#*}
  [ -e "$source_dir/$path" ] || bad "README links to $path, which is not there"
done < <(grep -oE '\]\([^)#:]+(#[^)]*)?\)' "$readme" | sed -E 's/^\]\(//; s/\)$//' | sort -u)

# The command lines, block by block (a comment after the command taken off).
awk '/^```sh$/ { inside = 1; next } /^```$/ { inside = 0; next } inside' "$readme" |
  sed -E 's/[[:space:]]+#.*$//' | grep -v '^$' >"$work/commands"
[ -s "$work/commands" ] || bad "no command blocks found in the README"

mkdir "$work/checkout"
ln -s "$build_dir" "$work/checkout/build"
ln -s "$source_dir/assets" "$work/checkout/assets"
ln -s "$source_dir/tests" "$work/checkout/tests"
cd "$work/checkout" || exit 1
while read -r line; do
  bash -n <<<"$line" 2>"$work/parse" || { bad "does not parse: $line: $(cat "$work/parse")"; continue; }
  read -r -a words <<<"$line"
  case "${words[0]}" in
    make)
      target=${words[1]:-all}
      make -n -C "$source_dir" "$target" >/dev/null 2>&1 && ok "make $target: a target of the Makefile" ||
        bad "make $target: no such target"
      ;;
    mkdir)
      bash -c "$line" && ok "$line" || bad "$line"
      ;;
    build/quorvane98 | build/s3mtool)
      if [ "${words[0]}" = build/quorvane98 ] && ! grep -q -- '--headless' <<<"$line"; then
        # A window's run: without a display it gets past its options and
        # says only that there is no display.
        err=$(env -u DISPLAY -u WAYLAND_DISPLAY bash -c "$line" </dev/null 2>&1 >/dev/null); rc=$?
        if [ $rc = 1 ] && [ "$err" = "quorvane98: no display to open a window on (run with --headless to play without one)" ]; then
          ok "$line (options taken; no display here)"
        else
          bad "$line: exit $rc: $err"
        fi
        # What the watched run would have saved, for the replay that follows.
        if [[ $line =~ --save-session\ ([^ ]+) ]]; then
          build/quorvane98 --headless --keys space@100,esc@300 --save-session "${BASH_REMATCH[1]}" \
            </dev/null >/dev/null 2>&1 || bad "could not make ${BASH_REMATCH[1]} for the replay"
        fi
      else
        out=$(timeout 240 bash -c "$line" 2>&1 >/dev/null); rc=$?
        [ $rc = 0 ] && ok "$line" || bad "$line: exit $rc: $(tail -c 300 <<<"$out")"
      fi
      ;;
    bash)
      [ -f "$source_dir/${words[1]}" ] && bash -n "$source_dir/${words[1]}" && ok "$line: the script is there" ||
        bad "$line: no script ${words[1]}"
      ;;
    *) bad "a command this test does not know how to check: $line" ;;
  esac
done <"$work/commands"
# The files the runs were to write.
for written in intro.mp4 frames/000000.png watched.mkv intro.wav tune.wav; do
  [ -s "$written" ] && ok "wrote $written" || bad "no $written"
done
exit $fail
