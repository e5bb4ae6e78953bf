#!/bin/sh
# Runs each program named after the input file on that file and prints its
# name and answer: side-by-side.sh INPUT PROGRAM...
set -u
input=$1
shift
for p in "$@"; do
    printf '%-12s ' "$(basename "$p")"
    "$p" < "$input" || printf '(exit status %d)\n' "$?"
done
