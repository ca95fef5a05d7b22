#!/bin/bash
# The man pages render without warnings, and each lists exactly the options
# (and s3mtool's commands) that the program's --help lists, naming their
# arguments as --help does (where --help names them: CLI11's plain type
# names, TEXT or UINT, are not compared).
#   man_pages.sh QUORVANE98 S3MTOOL MAN_DIR
set -u
quorvane98=$1
s3mtool=$2
mandir=$3
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
status=0
problem() {
  echo "FAIL: $*" >&2
  status=1
}
command -v man >/dev/null || {
  echo "FAIL: man is not installed (scripts/install-deps installs man-db)" >&2
  exit 1
}

# As lintian renders a page to look for warnings.
render() {
  LC_ALL=C.UTF-8 MANROFFSEQ='' MANWIDTH=${2:-80} man --warnings -E UTF-8 -l -Tutf8 -Z "$1"
}
for page in "$mandir/quorvane98.6" "$mandir/s3mtool.1"; do
  render "$page" >/dev/null 2>"$work/warnings"
  [[ -s $work/warnings ]] && problem "$page renders with warnings:
$(cat "$work/warnings")"
done

# The options in the first column of CLI11's --help ("  -h,--help ...",
# "  --heap UINT ..."), one per line.
help_options() {
  sed -nE 's/^  (-[^ ]*).*/\1/p' | tr ',' '\n' | sort -u
}
# The subcommands under "Subcommands:".
help_commands() {
  sed -n '/^Subcommands:/,/^$/p' | sed -nE 's/^  ([a-z][a-z0-9-]*) .*/\1/p' | sort -u
}
# The tags of the tagged paragraphs (the line after each .TP) in one section
# of a page's source, with \- as - and font changes and quotes taken out.
section_tags() {
  awk -v section="$2" '
    /^\.SH/ { inside = ($0 == ".SH " section); next }
    inside && /^\.TP/ { tag = 1; next }
    inside && tag { tag = 0; print }
  ' "$1" | sed -E 's/^\.[A-Z]+ //; s/\\-/-/g; s/\\f[BIRP]//g; s/"//g'
}
man_options() {
  section_tags "$1" OPTIONS | grep -oE '(^|[ ,])-{1,2}[A-Za-z][A-Za-z0-9-]*' | tr -d ' ,' | sort -u
}
man_commands() {
  section_tags "$1" COMMANDS | awk '{print $1}' | sort -u
}

# "OPTION PLACEHOLDER" for each option of --help that names its argument
# (CLI11's own type names, such as TEXT or UINT, say nothing and are left out).
help_placeholders() {
  sed -nE 's/^  (-[^ ]*,)?(--[A-Za-z0-9-]+) ([^ =]+).*/\2 \3/p' |
    grep -vE ' (TEXT|UINT|INT|FLOAT|NUMBER|BOOLEAN|ENUM)(:.*)?$' | sort -u
}
# "OPTION PLACEHOLDER" for each OPTIONS entry of a page with an argument.
man_placeholders() {
  section_tags "$1" OPTIONS | sed -nE 's/^(--[A-Za-z0-9-]+) +([^ ]+).*/\1 \2/p' | sort -u
}
# placeholders WHAT PAGE HELP_PAIRS MAN_PAIRS: the arguments --help names are
# named the same in the page.
placeholders() {
  local option word page_word
  while read -r option word; do
    page_word=$(awk -v o="$option" '$1 == o { print $2 }' "$4")
    [[ $page_word == "$word" ]] ||
      problem "$1 shows $option $word, $2 shows $option ${page_word:-(no argument)}: make them the same"
  done <"$3"
}

# compare WHAT PAGE HELP_LIST MAN_LIST
compare() {
  local what=$1 page=$2
  local missing extra
  missing=$(comm -23 "$3" "$4")
  extra=$(comm -13 "$3" "$4")
  [[ -n $missing ]] && problem "$what lists $(echo $missing), which $page does not document: add it there (an entry under OPTIONS or COMMANDS, and the SYNOPSIS)"
  [[ -n $extra ]] && problem "$page documents $(echo $extra), which $what does not list: take it out of the page, or add it to the program"
  [[ -s $3 ]] || problem "$what: no options found in its --help"
}

"$quorvane98" --help 2>&1 | help_options >"$work/q-help"
man_options "$mandir/quorvane98.6" >"$work/q-man"
compare "quorvane98 --help" "$mandir/quorvane98.6" "$work/q-help" "$work/q-man"
"$quorvane98" --help 2>&1 | help_placeholders >"$work/q-help-args"
man_placeholders "$mandir/quorvane98.6" >"$work/q-man-args"
placeholders "quorvane98 --help" "$mandir/quorvane98.6" "$work/q-help-args" "$work/q-man-args"

"$s3mtool" --help 2>&1 >"$work/s-top"
help_commands <"$work/s-top" >"$work/s-cmds"
{
  help_options <"$work/s-top"
  while read -r cmd; do "$s3mtool" "$cmd" --help 2>&1 | help_options; done <"$work/s-cmds"
} | sort -u >"$work/s-help"
man_options "$mandir/s3mtool.1" >"$work/s-man"
compare "s3mtool --help (with each command's --help)" "$mandir/s3mtool.1" "$work/s-help" "$work/s-man"
while read -r cmd; do "$s3mtool" "$cmd" --help 2>&1 | help_placeholders; done <"$work/s-cmds" |
  sort -u >"$work/s-help-args"
man_placeholders "$mandir/s3mtool.1" >"$work/s-man-args"
placeholders "s3mtool --help" "$mandir/s3mtool.1" "$work/s-help-args" "$work/s-man-args"
man_commands "$mandir/s3mtool.1" >"$work/s-man-cmds"
compare "s3mtool --help's subcommands" "$mandir/s3mtool.1" "$work/s-cmds" "$work/s-man-cmds"

# --help fits an 80-column terminal, and names every key of the window.
for help in "$quorvane98 --help" "$s3mtool --help" "$s3mtool convert --help" \
  "$s3mtool render --help"; do
  wide=$($help 2>&1 | awk 'length($0) > 80 { print length($0) ": " $0 }')
  [[ -z $wide ]] || problem "${help##*/}: lines wider than 80 columns:
$wide"
done
for key in Space Esc Alt+Enter F12; do
  "$quorvane98" --help 2>&1 | grep -q -- "$key" || problem "quorvane98 --help does not name $key"
done

# The exit codes --help lists ("  0  ...", "  128+N  ...") are the tags under
# EXIT STATUS, and the other way round.
help_codes() {
  sed -n '/^Exit codes:/,$p' | sed -nE 's/^  ([0-9][0-9+A-Za-z]*) .*/\1/p' | tr 'a-z' 'A-Z' | sort -u
}
man_codes() {
  section_tags "$1" "EXIT STATUS" | sed -E 's/ //g' | tr 'a-z' 'A-Z' | sort -u
}
"$quorvane98" --help 2>&1 | help_codes >"$work/q-codes"
man_codes "$mandir/quorvane98.6" >"$work/q-man-codes"
compare "quorvane98 --help's exit codes" "$mandir/quorvane98.6" "$work/q-codes" "$work/q-man-codes"
help_codes <"$work/s-top" >"$work/s-codes"
man_codes "$mandir/s3mtool.1" >"$work/s-man-codes"
compare "s3mtool --help's exit codes" "$mandir/s3mtool.1" "$work/s-codes" "$work/s-man-codes"

# Every environment variable the programs read is under ENVIRONMENT (SDL's
# own, DISPLAY and WAYLAND_*, are named there as SDL's).
source_dir=$(cd "$mandir/../.." && pwd)
section_text() {
  awk -v section="$2" '/^\.SH/ { inside = ($0 == ".SH " section); next } inside' "$1" |
    sed -E 's/\\-/-/g; s/\\f[BIRP]//g'
}
section_text "$mandir/quorvane98.6" ENVIRONMENT >"$work/q-env"
variables=$(grep -rhoE 'getenv\("[A-Z_0-9]+"|"QUORVANE98_[A-Z_0-9]+"' \
  --include='*.cpp' --include='*.h' "$source_dir"/{pc,platform,os,capture,shell,soundkit,music} \
  2>/dev/null | grep -oE '[A-Z][A-Z_0-9]+' | grep -v '^SDL_' | sort -u)
[[ -n $variables ]] || problem "no environment variables found in the sources under $source_dir"
for variable in $variables; do
  grep -qw -- "$variable" "$work/q-env" ||
    problem "the program reads $variable, which ENVIRONMENT in $mandir/quorvane98.6 does not name"
done
# What the program writes is under FILES.
section_text "$mandir/quorvane98.6" FILES >"$work/q-files"
for written in --frames-dir --wav --record --save-session screenshots; do
  grep -q -- "$written" "$work/q-files" || problem "FILES in $mandir/quorvane98.6 leaves out $written"
done

[[ $status == 0 ]] && echo "ok: man pages"
exit $status
