#!/bin/sh
# Writes PAGE and PAGE.gz: help2man's page of PROGRAM's --help with the additions of ADDITIONS,
# in which the "Exit status:" paragraph of --help becomes the section EXIT STATUS.
# Usage: help2man_page.sh HELP2MAN PROGRAM ADDITIONS PAGE
set -eu
# Help and version need no display; offscreen keeps it so should that change.
QT_QPA_PLATFORM=offscreen "$1" --no-info --include="$3" --output="$4.tmp" "$2"
sed 's/^\.SS "Exit status:"$/.SH "EXIT STATUS"/' "$4.tmp" >"$4"
rm "$4.tmp"
gzip -9nkf "$4"
