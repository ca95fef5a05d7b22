#!/bin/bash
# Plants files that break the layers and checks that the build refuses each,
# and that the same check passes the file's honest neighbour (so a refusal
# is the rule's, not a broken command's):
#   - the include check (cmake/check_includes.cmake, as the build runs it on
#     a target) on a `..` include, a folder path found beside the file, an
#     absolute include, and a system header in the PC's library;
#   - the compiler with the show's include path on a backend's header.
#   include_check.sh SOURCE_DIR CXX SHOW_INCLUDE_DIRS(:) PC_SYSTEM(,) SHOW_SYSTEM(,)
set -u
src=$1 cxx=$2 show_dirs=$3 pc_system=$4 show_system=$5
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failed=0
fail() {
  echo "FAIL: $*" >&2
  failed=1
}

# check TARGET ALLOW FILE: runs the include check as the build does.
check() {
  cmake -DTARGET="$1" -DALLOW="$2" -DFILES="$3" -DSTAMP="$work/stamp" \
    -P "$src/cmake/check_includes.cmake" >"$work/out" 2>&1
}

# plant PATH LINE: a file under the scratch tree with one include line.
plant() {
  mkdir -p "$(dirname "$work/tree/$1")"
  printf '%s\n' "$2" >"$work/tree/$1"
  echo "$work/tree/$1"
}
mkdir -p "$work/tree/platform/headless"
touch "$work/tree/platform/headless/headless.h"

# target, allowed system headers, planted file, its include line, refused?, what the refusal names
while IFS='|' read -r target allow path line refused names; do
  [[ -z $target || $target == \#* ]] && continue
  [[ $allow == PC ]] && allow=$pc_system
  [[ $allow == SHOW ]] && allow=$show_system
  file=$(plant "$path" "$line")
  rm -f "$work/stamp"
  if check "$target" "$allow" "$file"; then
    [[ $refused == yes ]] && fail "$path: '$line' was let through"
    [[ -e $work/stamp ]] || fail "$path: '$line' passed without the check's stamp"
  else
    if [[ $refused == no ]]; then
      fail "$path: '$line' was refused: $(cat "$work/out")"
    elif ! grep -qF -- "$names" "$work/out"; then
      fail "$path: '$line' refused without naming $names: $(cat "$work/out")"
    fi
  fi
done <<'CASES'
# A quoted include that climbs out of its folder, and its honest form.
q_show|SHOW|show/planted_up.cpp|#include "../shell/shell.h"|yes|"../shell/shell.h"
q_show|SHOW|show/planted_sub.cpp|#include "show/../shell/shell.h"|yes|"show/../shell/shell.h"
q_show|SHOW|show/planted_top.cpp|#include "shell/shell.h"|no|
q_show|SHOW|show/planted_same.cpp|#include "show.h"|no|
# An absolute path, and a folder path the compiler would find beside the file.
q_show|SHOW|show/planted_abs.cpp|#include "/usr/include/unistd.h"|yes|"/usr/include/unistd.h"
q_platform|PC|platform/planted_beside.cpp|#include "headless/headless.h"|yes|"headless/headless.h" is found beside
# A system header in the PC's library, and a standard one.
q_pc|PC|pc/planted_posix.cpp|#include <unistd.h>|yes|<unistd.h>
q_pc|PC|pc/planted_signal.cpp|  #  include <signal.h>|yes|<signal.h>
q_pc|PC|pc/planted_std.cpp|#include <cstdint>|no|
CASES

# A backend's header in the show: not on the show's include path, so the
# build stops; the show's own header compiles with the same command.
IFS=: read -r -a dirs <<<"$show_dirs"
flags=()
for d in "${dirs[@]}"; do flags+=("-I$d"); done
compile() {
  "$cxx" -std=c++20 -fsyntax-only "${flags[@]}" -x c++ "$1" >"$work/out" 2>&1
}
for header in platform/window/window.h platform/headless/headless.h pc/host.h soundkit/mixer.h shell/shell.h; do
  [[ -e $src/$header ]] || fail "$header is not in the tree: the case checks nothing"
  file=$(plant "show/planted_backend.cpp" "#include \"$header\"")
  if compile "$file"; then
    fail "show/ compiles with #include \"$header\""
  elif ! grep -qF "$header" "$work/out"; then
    fail "show/ with $header failed for another reason: $(cat "$work/out")"
  fi
done
file=$(plant "show/planted_own.cpp" '#include "show/show.h"')
compile "$file" || fail "show/ does not compile its own header: $(cat "$work/out")"

[[ $failed == 0 ]] && echo "ok: the include check and the include folders refuse every planted file"
exit $failed
