#!/usr/bin/env bash
# quorvane98.exe and s3mtool.exe under Wine against the native programs:
# the same headless frames, sound, lines and exit codes for several key
# scripts and setup answers (piped key bytes), names beyond ASCII, the
# refusals of this build; s3mtool's images and renders byte for byte.
#   programs.sh QUORVANE98_EXE S3MTOOL_EXE NATIVE_BUILD TESTDATA
# Run by tests/windows/run.sh (Wine's prefix and its end are set up there).
set -u
exe=$(realpath "$1")
tool_exe=$(realpath "$2")
native=$(cd "$3" && pwd)
testdata=$4
here=$(cd "$(dirname "$0")" && pwd)
wine_run=$here/wine-run
source=$(cd "$here/../.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}

# run NAME INPUT PROGRAM ARGS...: PROGRAM with INPUT (printf format) on
# standard input; its output, errors and exit code land in $work/NAME.*.
run() {
  local name=$1 input=$2
  shift 2
  printf "$input" | "$@" >"$work/$name.out" 2>"$work/$name.err"
  echo $? >"$work/$name.code"
}

# same NAME: the native and the Windows run NAME gave the same output,
# errors and exit code.
same() {
  local name=$1 part
  for part in out err code; do
    cmp -s "$work/linux-$name.$part" "$work/windows-$name.$part" ||
      fail "$name: standard $part differs from Linux: $(head -c 300 "$work/windows-$name.$part")"
  done
}

# Headless runs: the key script, the setup's answers as piped bytes, the clock.
cases=(
  "defaults|esc@140||"
  "pages|space@60,space@200-205,esc@330|\r\r\r|"
  "no-sound|space@20,esc@90|\033[B\033[B\r|"
  "rate-mode|esc@70|\r\033[B\r\033[B\033[B\r|23:59:59.50"
  "mono-8bit|esc@40|\r\033[A\r\033[B\033[B\033[B\r|"
)
for entry in "${cases[@]}"; do
  IFS='|' read -r name keys setup clock <<<"$entry"
  args=(--headless --keys "$keys")
  [ -n "$clock" ] && args+=(--clock "$clock")
  for os in linux windows; do
    mkdir -p "$work/$os-$name-frames"
    program=("$native/quorvane98")
    [ $os = windows ] && program=("$wine_run" "$exe")
    run "$os-$name" "$setup" "${program[@]}" "${args[@]}" --frames-dir "$work/$os-$name-frames" \
      --wav "$work/$os-$name.wav"
  done
  same "$name"
  [ "$(cat "$work/linux-$name.code")" = 0 ] || fail "$name: Linux run ended with $(cat "$work/linux-$name.code")"
  count=$(ls "$work/linux-$name-frames" | wc -l)
  [ "$count" -gt 0 ] || fail "$name: no frames"
  diff -rq "$work/linux-$name-frames" "$work/windows-$name-frames" >/dev/null ||
    fail "$name: the frames differ from Linux ($count frames)"
  if [ -f "$work/linux-$name.wav" ]; then
    cmp -s "$work/linux-$name.wav" "$work/windows-$name.wav" || fail "$name: the WAV differs from Linux"
  else
    [ ! -e "$work/windows-$name.wav" ] || fail "$name: a WAV where Linux writes none"
  fi
  rm -rf "$work"/*-"$name"-frames
done

# The setup left with Esc: "Pöh." as UTF-8, exit 0.
run linux-poh '\033' "$native/quorvane98" --headless
run windows-poh '\033' "$wine_run" "$exe" --headless
same poh
grep -q "^Pöh\.$" "$work/windows-poh.out" || fail "poh: no \"Pöh.\" line"

# Names beyond ASCII for the frames' folder and the WAV file.
mkdir -p "$work/Bilder ö 日本"
run unicode '' "$wine_run" "$exe" --headless --keys esc@3 --frames-dir "$work/Bilder ö 日本" \
  --wav "$work/Klang ü.wav"
[ "$(cat "$work/unicode.code")" = 0 ] || fail "unicode: exit $(cat "$work/unicode.code"): $(cat "$work/unicode.err")"
[ -s "$work/Bilder ö 日本/000000.png" ] || fail "unicode: no frame in the folder"
[ -s "$work/Klang ü.wav" ] || fail "unicode: no WAV"

# The WAV on standard output ("-"): the same bytes there, the lines on
# standard error.
run linux-stdout-wav '' "$native/quorvane98" --headless --keys esc@20 --wav -
run windows-stdout-wav '' "$wine_run" "$exe" --headless --keys esc@20 --wav -
same stdout-wav
[ "$(head -c 4 "$work/windows-stdout-wav.out")" = RIFF ] || fail "--wav -: no WAV on standard output"

# A session saved by a headless run (a name beyond ASCII) and replayed: the
# same frames; the Linux program replays the Windows program's session alike.
mkdir -p "$work/saved" "$work/replayed" "$work/linux-replayed"
run save '\033[B\r\r\r' "$wine_run" "$exe" --headless --keys space@30,esc@60 \
  --frames-dir "$work/saved" --save-session "$work/Sitzung ö.session"
run replay '' "$wine_run" "$exe" --headless --session "$work/Sitzung ö.session" \
  --frames-dir "$work/replayed"
run linux-replay '' "$native/quorvane98" --headless --session "$work/Sitzung ö.session" \
  --frames-dir "$work/linux-replayed"
for name in save replay linux-replay; do
  [ "$(cat "$work/$name.code")" = 0 ] || fail "session $name: exit $(cat "$work/$name.code"): $(cat "$work/$name.err")"
done
[ -n "$(ls "$work/saved")" ] && diff -rq "$work/saved" "$work/replayed" >/dev/null ||
  fail "the replayed session's frames differ from the saved run's"
diff -rq "$work/saved" "$work/linux-replayed" >/dev/null ||
  fail "the Linux program replays the session with other frames"
rm -rf "$work/saved" "$work/replayed" "$work/linux-replayed"

# A device is written directly (NUL); a file that is there is replaced whole,
# and no temporary file stays behind.
run nul-device '' "$wine_run" "$exe" --headless --keys esc@3 --wav NUL
[ "$(cat "$work/nul-device.code")" = 0 ] || fail "--wav NUL: exit $(cat "$work/nul-device.code"): $(cat "$work/nul-device.err")"
head -c 100000 /dev/zero >"$work/Klang ü.wav"
run replace '' "$wine_run" "$exe" --headless --keys esc@3 --wav "$work/Klang ü.wav"
[ "$(head -c 4 "$work/Klang ü.wav")" = RIFF ] || fail "the WAV that was there was not replaced"
leftovers=$(find "$work" -name '.q98-*' | head -3)
[ -z "$leftovers" ] || fail "temporary files left: $leftovers"

# What this build refuses or cannot do: one line each, the documented code.
check() {  # check NAME CODE PATTERN ARGS...
  local name=$1 code=$2 pattern=$3
  shift 3
  run "$name" '' "$wine_run" "$exe" "$@"
  [ "$(cat "$work/$name.code")" = "$code" ] || fail "$name: exit $(cat "$work/$name.code"), not $code"
  [ "$(wc -l <"$work/$name.err")" -le 1 ] || fail "$name: more than one line: $(cat "$work/$name.err")"
  grep -q -- "$pattern" "$work/$name.err" "$work/$name.out" || fail "$name: no line with '$pattern'"
}
check record 2 "^quorvane98: --record: .*no FFmpeg" --headless --record "$work/x.mkv"
check no-display 1 "^quorvane98: no display to open a window on" </dev/null
# Outputs refused before the run: a missing folder, a name longer than the
# system takes (its reason); a device name is written as the device.
check failed-write 2 "is in no existing folder" --headless --keys esc@3 --wav "$work/none/x.wav"
check long-name 1 "^quorvane98: --wav: .*: cannot be written: " --headless --keys esc@3 \
  --wav "$work/$(printf 'n%.0s' $(seq 300)).wav"
check device-name 0 "" --headless --keys esc@3 --wav NUL
[ -z "$(find "$work" -iname nul -o -iname 'nul.*')" ] || fail "device-name: a file named NUL was made"

# The help: /? and /help as --help; only what this build has (no --record,
# no signals), within 80 columns; a path starting with / is a name.
for asked in --help '/?' /HELP; do
  name=help-$(tr -c 'a-zA-Z-' '_' <<<"$asked")
  run "$name" '' "$wine_run" "$exe" "$asked"
  [ "$(cat "$work/$name.code")" = 0 ] || fail "$asked: exit $(cat "$work/$name.code")"
  grep -q -- "--window WxH" "$work/$name.out" || fail "$asked: no help: $(head -2 "$work/$name.out")"
  grep -qE -- "--record|SIGTERM|signal" "$work/$name.out" && fail "$asked: offers what Windows lacks"
  [ -z "$(tr -d '\r' <"$work/$name.out" | awk 'length($0) > 80')" ] || fail "$asked: wider than 80 columns"
done
run slash-path "" "$wine_run" "$tool_exe" render /nonexistent/x.s3m "$work/x.wav"
grep -q "/nonexistent/x.s3m" "$work/slash-path.err" ||
  fail "s3mtool render /nonexistent/x.s3m: $(cat "$work/slash-path.err")"

# Malformed options say the same as on Linux.
for name in heap:--heap=12x keys:--keys=foo@ scaling:--scaling=big; do
  IFS=: read -r label option <<<"$name"
  run "linux-$label" '' "$native/quorvane98" "$option"
  run "windows-$label" '' "$wine_run" "$exe" "$option"
  same "$label"
done

# s3mtool: the tune's image and renders, byte for byte.
songs=("$source/assets/tune.s3m")
for song in "$testdata"/s3m/openmpt/*.s3m; do
  [ -f "$song" ] && songs+=("$song")
  [ ${#songs[@]} -ge 4 ] && break
done
# (Relative names: CLI11 takes an argument starting with "/" for an option
# on Windows.)
cd "$work"
for song in "${songs[@]}"; do
  base=$(basename "$song" .s3m)
  cp "$song" "$base.s3m"
  "$native/s3mtool" convert "$base.s3m" "linux-$base.img" 2>/dev/null
  "$wine_run" "$tool_exe" convert "$base.s3m" "windows-$base.img" 2>/dev/null
  [ -s "linux-$base.img" ] || fail "s3mtool convert $base: no image on Linux"
  cmp -s "linux-$base.img" "windows-$base.img" || fail "s3mtool convert $base differs"
  "$native/s3mtool" render "$base.s3m" "linux-$base.wav" --seconds 4 2>/dev/null
  "$wine_run" "$tool_exe" render "$base.s3m" "windows-$base ä.wav" --seconds 4 2>/dev/null
  [ -s "linux-$base.wav" ] || fail "s3mtool render $base: no WAV on Linux"
  cmp -s "linux-$base.wav" "windows-$base ä.wav" || fail "s3mtool render $base differs"
done

[ $failures -eq 0 ] || exit 1
echo "programs under Wine: as on Linux"
