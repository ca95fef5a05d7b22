#!/usr/bin/env bash
# Every file, folder and build target the README and docs/*.md name in
# backticks is there: a name that looks like a path of the tree (it has a
# slash or a source file's ending) names an existing file or folder, given
# from the top of the tree or from inside a folder of it
# (`terminal/curses_menus.cpp` for platform/terminal/curses_menus.cpp), and
# a `q_...` target is declared by the CMake files. Placeholders (NAME, DIR,
# VERSION), globs, build outputs, system paths and addresses are passed over.
#   named_paths.sh SOURCE_DIR
set -uo pipefail
source_dir=$(cd "$1" && pwd)
cd "$source_dir" || exit 1
work=$(mktemp -d /tmp/q98_paths.XXXXXX)
trap 'rm -rf "$work"' EXIT
fail=0

# The tree's files and folders, from the top, without build folders.
find . -mindepth 1 \( -path './.git' -o -path './build*' -o -name node_modules \) -prune -o -print |
  sed 's|^\./||' >"$work/tree"
# The targets the CMake files declare.
grep -rhoE '^\s*(add_library|add_executable|add_custom_target)\(\s*[A-Za-z0-9_.-]+' \
  --include=CMakeLists.txt --include='*.cmake' . |
  sed -E 's/.*\(\s*//' | sort -u >"$work/targets"

for doc in README.md docs/*.md; do
  grep -oE '`[^` ]+`' "$doc" | tr -d '`' | sort -u | while read -r name; do
    case $name in
      /* | ~* | '$'* | .* | \"* | *://* | build | build/* | build-* | *'*'* | *...* | *'?'* | *=* | -*) continue ;;
    esac
    path=${name%/}
    path=${path%%:*}
    if [[ $path =~ ^q_[a-z0-9_]+$ ]]; then
      grep -qxF "$path" "$work/targets" || { echo "FAIL $doc names the target $path, which no CMake file declares"; echo x >>"$work/failed"; }
      continue
    fi
    [[ $path == */* || $path =~ \.(cpp|h|sh|py|mjs|js|cmake|txt|md|html|json|c)$ ]] || continue
    [[ $path =~ (^|/)([A-Z]|[A-Z][A-Z0-9]+)(_|/|\.|$) && ! -e $path ]] && continue # a placeholder
    [[ $path != */* && $path == *.h && -e /usr/include/$path ]] && continue # a system header
    if [ -e "$path" ] || grep -q -- "/$path\$" "$work/tree"; then
      continue
    fi
    echo "FAIL $doc names $name, which is not in the tree"
    echo x >>"$work/failed"
  done
done
[ -e "$work/failed" ] && fail=1
[ $fail = 0 ] && echo "ok   every path and target the README and docs/*.md name is there"
exit $fail
