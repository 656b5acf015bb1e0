#!/usr/bin/env bash
# Holds the window program's manual page to the program: every option of its --help is described
# in it, and groff reads the page without a warning.
#   window-manual-page-test.sh PROGRAM PAGE
set -euo pipefail
program=$1 page=$2
missing=()
options=$("$program" --help | grep -o -- '\(^\| \)--\?[a-z][a-z-]*\|  --  ' | tr -d ' ' | sort -u)
[ -n "$options" ] || { echo "window-manual-page-test: no option in $program --help" >&2; exit 1; }
for option in $options; do
  # In the page a hyphen of an option is written \-.
  grep -qF -- "${option//-/\\-}" "$page" || missing+=("$option")
done
if [ ${#missing[@]} -gt 0 ]; then
  printf "window-manual-page-test: $page lacks %s\n" "${missing[@]}" >&2
  exit 1
fi
warnings=$(LC_ALL=C.UTF-8 groff -man -ww -z -Tutf8 "$page" 2>&1)
[ -z "$warnings" ] || { echo "window-manual-page-test: groff warns of $page:" >&2; echo "$warnings" >&2; exit 1; }
