# Shared by the whole-process benchmarks (sourced): rounds that interleave
# the commands they compare, on pinned cores, and medians of the rounds, so
# that a busy machine slows every command of a round alike and one slow
# moment moves one sample, not a figure.
#
#   time_into FILE CORES COMMAND...   appends the command's wall time (s)
#   median FILE                       the median of a file of numbers
#   order N NAME...                   the names rotated by N (round N's order)

time_into() {
  local out=$1 cores=$2
  shift 2
  local t0=$EPOCHREALTIME
  taskset -c "$cores" "$@" </dev/null >/dev/null 2>&1 || true
  local t1=$EPOCHREALTIME
  awk -v a="$t0" -v b="$t1" 'BEGIN { printf "%.6f\n", b - a }' >>"$out"
}

median() {
  sort -g "$1" | awk '{ v[NR] = $1 } END { if (NR == 0) print "nan"; else print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'
}

order() {
  local n=$1
  shift
  local names=("$@") count=$# i
  for ((i = 0; i < count; ++i)); do printf '%s\n' "${names[$(((i + n) % count))]}"; done
}
