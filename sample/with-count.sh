#!/bin/sh
# Writes the number of words in the files, a newline, then the files, as cat
# would: the input the programs read. A word is a run of bytes other than the
# six white-space bytes, split as the programs split them. With no file, or
# -, it reads standard input.
#   with-count.sh [FILE]...
set -eu
export LC_ALL=C

# The input is read twice, so it is copied first: a file that cannot be read
# then fails here, before anything is written.
all=$(mktemp)
trap 'rm -f "$all"' EXIT
trap 'exit 1' HUP INT TERM
cat -- "$@" > "$all"

# Each run of word bytes becomes one x, and all but the x's is dropped.
space=' \t\n\v\f\r'
printf '%d\n' "$(tr -cs "$space" x < "$all" | tr -cd x | wc -c)"
cat "$all"
