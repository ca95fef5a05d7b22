#!/usr/bin/env bash
# The release zip as a newcomer gets it: unpacked into a folder whose name is
# beyond ASCII, the two programs and their texts, nothing else; the programs
# need only Windows' own DLLs and run from there under Wine.
#   release.sh ZIP OBJDUMP
set -u
zip=$1
objdump=$2
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}

folder=$(basename "$zip" .zip)
mkdir -p "$work/Démo ö"
(cd "$work/Démo ö" && cmake -E tar xf "$zip") || fail "cannot unpack $zip"
dir="$work/Démo ö/$folder"
listing=$(cd "$dir" && ls | sort | tr '\n' ' ')
[ "$listing" = "LICENSE README.txt quorvane98.exe s3mtool.exe " ] || fail "the zip holds: $listing"

# README.txt: CRLF on every line, and the exit codes and keys in it.
lines=$(wc -l <"$dir/README.txt")
crlf=$(grep -c $'\r$' "$dir/README.txt")
[ "$lines" -gt 0 ] && [ "$lines" = "$crlf" ] || fail "README.txt: $crlf of $lines lines end in CRLF"
for word in "Exit codes" "Ctrl+C" "--headless" "130" Space Esc Alt+Enter F12 --window --scaling \
  --fullscreen --screenshot-dir --session --save-session '.\quorvane98.exe' '/?'; do
  grep -q -- "$word" "$dir/README.txt" || fail "README.txt does not mention $word"
done

grep -qi "headless only" "$dir/README.txt" && fail "README.txt still says the build is headless only"

# Only Windows' own DLLs.
allowed='^(KERNEL32|msvcrt|ole32|SHELL32|USER32|GDI32|WINMM|ADVAPI32|ucrtbase|api-ms-win-.*)\.dll$'
for exe in quorvane98.exe s3mtool.exe; do
  size=$(stat -c %s "$dir/$exe")
  while read -r dll; do
    [[ "$dll" =~ $allowed ]] || fail "$exe needs $dll"
  done < <("$objdump" -p "$dir/$exe" | sed -n 's/^\s*DLL Name: //p')
done
size=$(stat -c %s "$dir/quorvane98.exe")
[ "$size" -le 2097152 ] || fail "quorvane98.exe is $size bytes, more than 2 MB"

# Run from the unpacked folder (double click: the working folder is its own).
cd "$dir"
mkdir frames
"$here/wine-run" ./quorvane98.exe --headless --keys esc@2 --frames-dir frames --wav "Ton.wav" \
  </dev/null >out.txt 2>err.txt
code=$?
[ $code = 0 ] || fail "quorvane98.exe from the zip: exit $code: $(cat err.txt)"
[ -s frames/000000.png ] && [ -s Ton.wav ] || fail "quorvane98.exe from the zip wrote no frames or sound"
grep -q "qim" out.txt || fail "no credits on standard output"
"$here/wine-run" ./s3mtool.exe --help >/dev/null 2>&1 || fail "s3mtool.exe --help failed"

[ $failures -eq 0 ] || exit 1
echo "release zip: as it should be"
