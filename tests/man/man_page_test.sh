#!/bin/sh
# Fails when a program's installed manual page has drifted from its --help: every option of
# --help must be on the page, every option that the page's examples give the program must be an
# option of --help, the page must have its sections, and groff must render it without a warning.
# Usage: man_page_test.sh PROGRAM BUILD_DIR CMAKE
set -eu
program=$1
build=$2
cmake=$3
export LC_ALL=C.UTF-8
name=$(basename "$program")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() {
  echo "$name: $*" >&2
  exit 1
}

"$cmake" --install "$build" --component man --prefix "$work/prefix" >/dev/null
page=$work/prefix/share/man/man1/$name.1.gz
[ -f "$page" ] || fail "no page installed at share/man/man1/$name.1.gz"
zcat "$page" >"$work/page.1"

# groff's every warning (-ww), man's rendering as a reader gets it.
groff -man -Tutf8 -ww -z "$work/page.1" 2>"$work/warnings" || fail "groff failed"
[ ! -s "$work/warnings" ] || fail "groff warns: $(cat "$work/warnings")"
MANWIDTH=80 man -l "$page" 2>"$work/warnings" >/dev/null || fail "man -l failed"
[ ! -s "$work/warnings" ] || fail "man -l warns: $(cat "$work/warnings")"

# The page's source without fonts and escapes: "\fB\-o\fR" reads "-o", "\e" a backslash.
sed -e 's/\\f[BIRP]//g; s/\\f(CW//g; s/\\[,\/&]//g; s/\\-/-/g; s/\\e/\\/g' "$work/page.1" >"$work/plain"

for section in NAME SYNOPSIS DESCRIPTION OPTIONS '"EXIT STATUS"' EXAMPLES; do
  grep -qx ".SH $section" "$work/plain" || fail "no section $section"
done
# help2man's stand-in name line means the additions (data/man/) were not read.
! grep -q 'manual page for' "$work/plain" || fail "the NAME line is help2man's placeholder"

# The options of --help: the names at the start of its option lines, up to the description.
QT_QPA_PLATFORM=offscreen "$program" --help | sed "s/, -/,-/g" >"$work/help"
sed -n 's/^ \{1,10\}\(-[^ ]*\( [^ -][^ ]*\)\{0,1\}\).*/\1/p' "$work/help" |
  tr ',= ' '\n\n\n' | grep -e '^-' | sort -u >"$work/help-options"
[ -s "$work/help-options" ] || fail "found no option in --help"
while read -r option; do
  grep -q -e "\(^\|[ ,[]\)$option\([^A-Za-z0-9-]\|$\)" "$work/plain" || fail "$option of --help is not on the page"
done <"$work/help-options"

# The options given to the program in the examples: what follows its name on a line (lines
# continued with a backslash joined), up to a pipe.
sed -n '/^\.SH EXAMPLES/,/^\.SH /p' "$work/plain" | sed -e ':a' -e '/\\$/{N;s/\\\n//;ba' -e '}' |
  sed -n "s/^\(.*[ |]\)\{0,1\}$name \([^|]*\).*/\2/p" | tr ' =' '\n\n' | grep -e '^--\{0,1\}[A-Za-z0-9]' | sort -u >"$work/example-options"
[ "$name" != sonbrook-convert ] || [ -s "$work/example-options" ] || fail "found no option in the examples"
while read -r option; do
  grep -qx -e "$option" "$work/help-options" || fail "the examples give $option, which is not in --help"
done <"$work/example-options"
echo "$name: $(wc -l <"$work/help-options") options of --help on the page, $(wc -l <"$work/example-options") in the examples"
