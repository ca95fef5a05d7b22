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

[[ $status == 0 ]] && echo "ok: man pages"
exit $status
