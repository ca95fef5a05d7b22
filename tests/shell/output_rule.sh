#!/usr/bin/env bash
# The one output rule, for every option that writes a file: a character
# device is written and left a device; a pipe gets the bytes and stays a
# pipe (a frame file's pipe is refused without waiting); "-" is standard
# output, a closed one refused with one line; an output naming the same
# file as another output or an input of the run is refused before the run.
#   output_rule.sh QUORVANE98 S3MTOOL SONG.s3m
set -uo pipefail
bin=$(realpath "$1")
tool=$(realpath "$2")
song=$(realpath "$3")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail=0
ok() { echo "ok   $1"; }
bad() { echo "FAIL $1"; fail=1; }

# The machine's own devices, which other tests rely on: a broken machine
# says so, rather than failing those tests as the program's fault.
for dev in /dev/null /dev/full; do
  [[ -c $dev ]] || echo "NOTE $dev is not a character device: this machine is broken, not the program"
done

run="--headless --keys esc@20"
# option | the command writing to %OUT% | a second output of the same run for
# the same-file case (empty: the input is the other file) | standard output
declare -a rows=(
  "--frames-dir|$bin $run --frames-dir %OUT%||no"
  "--wav|$bin $run --wav %OUT%|--save-session|yes"
  "--record|$bin $run --record %OUT%|--wav|no"
  "--save-session|$bin $run --save-session %OUT%|--wav|yes"
  "convert|$tool convert $song %OUT%||yes"
  "render|$tool render --seconds 1 $song %OUT%||yes"
)
n=0
for row in "${rows[@]}"; do
  IFS='|' read -r option command other stdout <<<"$row"
  n=$((n + 1))
  d="$work/$n"
  mkdir -p "$d"
  name=out
  [[ $option == --record ]] && name=out.mkv
  # The command for target $1, in $d; frames go into a folder, $1 the name
  # of one of its frames.
  target() {
    if [[ $option == --frames-dir ]]; then
      echo "${command//%OUT%/$d}"
    else
      echo "${command//%OUT%/$1}"
    fi
  }
  frame_or() { [[ $option == --frames-dir ]] && echo "$d/000003.png" || echo "$d/$1"; }

  # A character device (as root: planted here, never the machine's own).
  if [[ $(id -u) == 0 ]]; then
    dev=$(frame_or "null-$name")
    mknod "$dev" c 1 3
    (cd "$d" && timeout 60 $(target "$dev") </dev/null >/dev/null 2>"$d/err"); rc=$?
    [[ $rc == 0 && -c $dev ]] && ok "$option: a device is written and stays one" ||
      bad "$option: device: exit $rc, $(ls -l "$dev") $(head -c 300 "$d/err")"
    rm -f "$dev" "$d"/0*.png
  else
    echo "skip $option: a planted device needs root"
  fi

  # A pipe.
  fifo=$(frame_or "fifo-$name")
  mkfifo "$fifo"
  if [[ $option == --frames-dir ]]; then
    (cd "$d" && timeout 20 $(target "$fifo") </dev/null >/dev/null 2>"$d/err"); rc=$?
    [[ $rc == 1 && -p $fifo && $(wc -l <"$d/err") == 1 ]] && grep -q "000003.png: cannot write the frame: is a pipe" "$d/err" &&
      ok "$option: a pipe for a frame is refused without waiting" ||
      bad "$option: pipe: exit $rc, $(head -c 300 "$d/err")"
  else
    timeout 60 cat "$fifo" >"$d/got" &
    reader=$!
    (cd "$d" && timeout 60 $(target "$fifo") </dev/null >/dev/null 2>"$d/err"); rc=$?
    wait $reader
    [[ $rc == 0 && -p $fifo && -s $d/got ]] && ok "$option: a pipe gets the bytes and stays a pipe" ||
      bad "$option: pipe: exit $rc, $(stat -c %s "$d/got") bytes, $(head -c 300 "$d/err")"
  fi
  rm -f "$fifo" "$d/got" "$d"/0*.png

  # "-": standard output; closed, one line and exit 1.
  if [[ $stdout == yes ]]; then
    (cd "$d" && $(target -) </dev/null >"$d/got" 2>"$d/err"); rc=$?
    [[ $rc == 0 && -s $d/got && ! -e $d/- ]] && ok "$option: - is standard output" ||
      bad "$option: -: exit $rc, $(head -c 300 "$d/err")"
    (cd "$d" && $(target -) </dev/null >&- 2>"$d/err"); rc=$?
    [[ $rc == 1 && ! -e $d/- && $(wc -l <"$d/err") == 1 ]] && grep -q "standard output: Bad file descriptor" "$d/err" &&
      ok "$option: - with standard output closed: one line, exit 1" ||
      bad "$option: closed -: exit $rc, $(head -c 300 "$d/err")"
    rm -f "$d/got"
  fi

  # The same file twice in one run: refused before the run, nothing written.
  same=$(frame_or "same-$name")
  if [[ -n $other ]]; then
    (cd "$d" && $(target "$same") "$other" "$same" </dev/null >"$d/out" 2>"$d/err"); rc=$?
  elif [[ $option == --frames-dir ]]; then
    (cd "$d" && $(target "$same") --save-session "$same" </dev/null >"$d/out" 2>"$d/err"); rc=$?
  else
    cp "$song" "$d/in.s3m"
    same="$d/in.s3m"
    (cd "$d" && $tool "$option" "$same" "$same" </dev/null >"$d/out" 2>"$d/err"); rc=$?
  fi
  if [[ $rc == 2 && $(wc -l <"$d/err") == 1 && ! -s $d/out ]] && grep -q "name the same file" "$d/err" &&
    { [[ $same == "$d/in.s3m" ]] && cmp -s "$song" "$same" || [[ ! -e $same ]]; } &&
    [[ -z $(ls "$d" | grep -v -e err -e out -e in.s3m) ]]; then
    ok "$option: the same file twice is refused before the run"
  else
    bad "$option: same file: exit $rc, $(head -c 300 "$d/err") $(ls "$d")"
  fi
done
exit $fail
