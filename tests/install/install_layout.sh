#!/bin/bash
# The install layout: `cmake --install` (what `make install` runs) with
# DESTDIR puts exactly the expected files under the prefix, with the expected
# modes, the icons are PNGs of their sizes, and the installed programs run
# from there.
#   install_layout.sh BUILD_DIR
set -u
build=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() {
  echo "FAIL: $*" >&2
  exit 1
}

# The library folder the build installs into (lib, or lib/ARCH on Debian).
libdir=$(sed -n 's/^CMAKE_INSTALL_LIBDIR:[A-Z]*=//p' "$build/CMakeCache.txt")
[[ -n $libdir ]] || fail "no CMAKE_INSTALL_LIBDIR in $build/CMakeCache.txt"

# Path under the prefix, mode.
expected() {
  echo "$libdir/quorvane98/quorvane98-curses.so 644"
  echo "$libdir/quorvane98/quorvane98-recorder.so 644"
  echo "$libdir/quorvane98/quorvane98-window.so 644"
  cat <<'LIST'
bin/s3mtool 755
games/quorvane98 755
share/applications/io.github.quorvane98.quorvane98.desktop 644
share/doc/quorvane98/LICENSE 644
share/doc/quorvane98/README.md 644
share/icons/hicolor/128x128/apps/io.github.quorvane98.quorvane98.png 644
share/icons/hicolor/16x16/apps/io.github.quorvane98.quorvane98.png 644
share/icons/hicolor/256x256/apps/io.github.quorvane98.quorvane98.png 644
share/icons/hicolor/32x32/apps/io.github.quorvane98.quorvane98.png 644
share/icons/hicolor/48x48/apps/io.github.quorvane98.quorvane98.png 644
share/icons/hicolor/64x64/apps/io.github.quorvane98.quorvane98.png 644
share/man/man1/s3mtool.1 644
share/man/man6/quorvane98.6 644
share/metainfo/io.github.quorvane98.quorvane98.metainfo.xml 644
LIST
}

# The width and height of a PNG, from its header.
png_size() {
  local b
  read -r -a b < <(od -An -tu1 -j16 -N8 "$1")
  echo "$(((b[0] << 24) | (b[1] << 16) | (b[2] << 8) | b[3]))x$(((b[4] << 24) | (b[5] << 16) | (b[6] << 8) | b[7]))"
}

# The Debian layout, and a prefix of one's own: every path follows the prefix.
for prefix in /usr /opt/q98; do
  root=$work/root
  DESTDIR=$root cmake --install "$build" --prefix "$prefix" >"$work/log" 2>&1 ||
    fail "install to $prefix: $(cat "$work/log")"
  [[ -d $root$prefix ]] || fail "nothing installed under DESTDIR$prefix"
  (cd "$root" && find . ! -type d -printf '%P %m\n' | sort) >"$work/got"
  expected | sed "s|^|${prefix#/}/|" | sort >"$work/want"
  diff -u "$work/want" "$work/got" >"$work/diff" ||
    fail "installed files (prefix $prefix; - expected, + installed):
$(cat "$work/diff")"

  for icon in "$root$prefix"/share/icons/hicolor/*/apps/io.github.quorvane98.quorvane98.png; do
    dir=${icon%/apps/*}
    size=${dir##*/}
    [[ $(head -c 8 "$icon" | od -An -tx1 | tr -d ' \n') == 89504e470d0a1a0a ]] || fail "$icon is no PNG"
    [[ $(png_size "$icon") == "$size" ]] || fail "$icon is $(png_size "$icon"), not $size"
  done

  out=$("$root$prefix/games/quorvane98" --headless </dev/null 2>"$work/err")
  rc=$?
  [[ $rc == 0 ]] || fail "installed quorvane98 exits $rc: $(cat "$work/err")"
  want=$'code                       qim\ngraphics                borvel\nmusic     qim featuring nadrin'
  [[ $out == "$want" ]] || fail "installed quorvane98 printed:
$out"
  "$root$prefix/bin/s3mtool" --help >/dev/null 2>&1 || fail "installed s3mtool --help fails"
  # The installed program finds its recorder module.
  "$root$prefix/games/quorvane98" --headless --keys esc@1 --record "$work/run.mkv" \
    </dev/null >/dev/null 2>"$work/err" || fail "installed quorvane98 cannot record: $(cat "$work/err")"
  [[ -s $work/run.mkv ]] || fail "installed quorvane98 wrote no recording"
  rm -rf "$root"
done
echo "ok: install layout"
