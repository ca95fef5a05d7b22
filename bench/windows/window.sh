#!/usr/bin/env bash
# The Windows window under Wine against a bare Win32 presenter
# (bare_presenter.cpp, compiled here with MinGW), both on the same virtual X
# server in the same run: milliseconds from starting each program until its
# window is shown (polled every 10 ms, Wine's own start included; RUNS times
# each, alternating, medians), then the CPU each uses over SECONDS while
# showing (the intro's sound mixed into a PulseAudio null sink of its own).
# Usage: bench/windows/window.sh [WINDOWS_BUILD] [RUNS] [SECONDS]
set -euo pipefail
build=$(cd "${1:-build-windows}" && pwd)
runs=${2:-5}
seconds=${3:-10}
exe=$build/quorvane98.exe
[ -f "$exe" ] || { echo "missing $exe (make windows first)"; exit 1; }
export WINEPREFIX=$build/wine-window WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
work=$(mktemp -d /tmp/q98_winbench.XXXXXX)
xpid= ppid=
cleanup() {
  wineserver -k >/dev/null 2>&1 || true
  for pid in $ppid $xpid; do kill "$pid" 2>/dev/null && wait "$pid" 2>/dev/null; done
  rm -rf "$work"
}
trap cleanup EXIT
x86_64-w64-mingw32-g++-posix -std=c++20 -O2 -static -o "$work/bare.exe" \
  "$(dirname "$0")/bare_presenter.cpp" -lgdi32 -luser32 -lwinmm
mkfifo "$work/displayfd"
exec 3<>"$work/displayfd"
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp >/dev/null 2>&1 &
xpid=$!
read -r -t 20 display <&3
exec 3<&-
export DISPLAY=:$display
mkdir "$work/pulse"
export XDG_RUNTIME_DIR=$work/pulse PULSE_RUNTIME_PATH=$work/pulse/run
HOME=$work/pulse pulseaudio --daemonize=no -n --exit-idle-time=-1 --disable-shm=true \
  --load="module-native-protocol-unix auth-anonymous=1 socket=$work/pulse/native" \
  --load="module-null-sink sink_name=q98" >/dev/null 2>&1 &
ppid=$!
for _ in $(seq 100); do [ -S "$work/pulse/native" ] && break; sleep 0.05; done
export PULSE_SERVER=unix:$work/pulse/native
[ -f "$WINEPREFIX/system.reg" ] || { wineboot -i >/dev/null 2>&1; wineserver -w; }
wineserver -p  # one server for the whole run: its start is not in any program's time

now() { date +%s%N; }
shown_after() {  # title pid: milliseconds until a window with that title is shown
  local start=$1 title=$2 pid=$3
  while ! xdotool search --onlyvisible --name "^$title\$" >/dev/null 2>&1; do
    kill -0 "$pid" 2>/dev/null || { echo "-1"; return; }
    sleep 0.01
  done
  echo $((($(now) - start) / 1000000))
}
close_all() {  # title pid
  xdotool search --name "^$1\$" windowclose 2>/dev/null || true
  for _ in $(seq 100); do kill -0 "$2" 2>/dev/null || break; sleep 0.1; done
  kill "$2" 2>/dev/null || true
  wait "$2" 2>/dev/null || true
}
median() { sort -n | awk '{ a[NR] = $1 } END { print a[int((NR + 1) / 2)] }'; }
cpu_of() {  # the Linux process of a Windows program: utime + stime in seconds
  local pid
  pid=$(pgrep -n -f "$1" | head -1)
  awk '{ print ($14 + $15) / 100 }' "/proc/$pid/stat"
}

: >"$work/bare.ms"
: >"$work/intro.ms"
for _ in $(seq "$runs"); do
  t=$(now); wine "$work/bare.exe" & p=$!
  shown_after "$t" "bare presenter" $p >>"$work/bare.ms"; close_all "bare presenter" $p
  t=$(now); wine "$exe" </dev/null >/dev/null 2>&1 & p=$!
  shown_after "$t" quorvane98 $p >>"$work/intro.ms"; close_all quorvane98 $p
done
echo "window shown after (median of $runs, ms): bare presenter $(median <"$work/bare.ms"), quorvane98 $(median <"$work/intro.ms")"

wine "$work/bare.exe" & p=$!
sleep 2; a=$(cpu_of 'bare\.exe'); sleep "$seconds"; b=$(cpu_of 'bare\.exe')
close_all "bare presenter" $p
wine "$exe" </dev/null >/dev/null 2>&1 & p=$!
sleep 3; c=$(cpu_of 'quorvane98\.exe'); sleep "$seconds"; d=$(cpu_of 'quorvane98\.exe')
close_all quorvane98 $p
awk -v a="$a" -v b="$b" -v c="$c" -v d="$d" -v s="$seconds" 'BEGIN {
  bare = (b - a) / s * 100; intro = (d - c) / s * 100;
  printf "bare Win32 presenter: %.1f%% of a core\n", bare;
  printf "quorvane98 show:      %.1f%% of a core (with its sound)\n", intro;
  if (bare > 0) printf "ratio:                %.2f\n", intro / bare }'
